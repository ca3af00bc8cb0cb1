import { afterAll, describe, expect, it } from 'vitest';

import { commandLineService } from '../storage/testing/commandLineService';
import {
  MAX_TEXT_BYTES,
  NOT_UNICODE,
  TOO_DEEP,
  TOO_LONG,
  textTooLong,
  unstorableReason,
} from './storable';

/** A record whose field `extra` holds objects nested so that the record is `depth` levels deep. */
function nested(depth: number): Record<string, unknown> {
  let value: unknown = 'bottom';
  for (let level = 2; level <= depth; level++) value = { inner: value };
  return { id: 'deep', title: 'Deep', extra: value };
}

const MEBI = MAX_TEXT_BYTES;

describe('what storage can hold', () => {
  it.each([
    ['a plain record', { id: 'a', title: 'A', tags: 'x, y', cameraMotion: ['pan'] }, undefined],
    ['a record 510 levels deep', nested(510), undefined],
    ['a record 511 levels deep', nested(511), TOO_DEEP],
    ['a record 600 levels deep', nested(600), TOO_DEEP],
    ['a title of exactly 1 MiB', { id: 'b', title: 'x'.repeat(MEBI) }, undefined],
    ['a title of 1 MiB and a byte', { id: 'b', title: 'x'.repeat(MEBI + 1) }, TOO_LONG],
    [
      'notes of 1 MiB as UTF-8 in fewer letters',
      { id: 'c', notes: 'é'.repeat(MEBI / 2 + 1) },
      TOO_LONG,
    ],
    [
      'a long text inside an unknown field',
      { id: 'd', extra: [{ note: 'x'.repeat(MEBI + 1) }] },
      TOO_LONG,
    ],
    ['a long member name', { id: 'e', ['k'.repeat(MEBI + 1)]: 1 }, TOO_LONG],
    [
      'a picture of megabytes',
      { id: 'f', image: `data:image/png;base64,${'A'.repeat(4 * MEBI)}` },
      undefined,
    ],
    ['an id holding NUL', { id: 'abc\u0000x', title: 'NUL' }, undefined],
    ['an id with half a surrogate pair', { id: 'x\uD800', title: 'Half' }, NOT_UNICODE],
    ['a title ending in half a pair', { id: 'g', title: 'ok \uDC00' }, NOT_UNICODE],
    ['a whole pair', { id: 'h', title: '\uD83D\uDE00' }, undefined],
    ['a picture of any image type', { id: 'i', endFrame: 'data:image/bmp;base64,QUFB' }, undefined],
    [
      'a picture that is no image',
      { id: 'j', image: 'data:application/octet-stream;base64,QUFB' },
      'a picture that is not an image',
    ],
    [
      'a picture without a type',
      { id: 'k', image: 'data:;base64,QUFB' },
      'a picture that is not an image',
    ],
    [
      'a picture whose payload is no base64',
      { id: 'l', image: 'data:image/png;base64,QU FB' },
      'a picture that is not valid base64',
    ],
    [
      'a picture over 32 MiB',
      { id: 'm', image: `data:image/png;base64,${'A'.repeat(4 * Math.ceil((32 * MEBI) / 3) + 4)}` },
      'a picture over 32 MiB',
    ],
  ])('%s', (_, record, reason) => {
    expect(unstorableReason(record)).toBe(reason);
  });

  it('measures texts as UTF-8 bytes', () => {
    expect(textTooLong('€'.repeat(MEBI / 3))).toBe(false);
    expect(textTooLong('€'.repeat(MEBI / 3 + 1))).toBe(true);
  });
});

describe('the nesting limit against the storage service', () => {
  const service = commandLineService();
  afterAll(() => service.dispose());

  it('stores the deepest record the check lets through, and refuses the next level', async () => {
    expect(unstorableReason(nested(510))).toBeUndefined();
    await expect(service.invoke('save_prompts', { prompts: [nested(510)] })).resolves.toBeNull();
    expect(unstorableReason(nested(511))).toBe(TOO_DEEP);
    await expect(service.invoke('save_prompts', { prompts: [nested(511)] })).rejects.toMatch(
      'nested deeper than 512 levels',
    );
  });

  // The page leaves out at import what storage would refuse, so the two must agree: a picture the
  // page lets through is stored, one it refuses would fail the whole batch it went in.
  it.each([
    'image/png',
    'IMAGE/PNG',
    'image/svg+xml',
    'image/x-icon',
    'image/png"',
    'image/ png',
    'image/',
    'text/html',
    'image',
  ])('agrees with storage on a picture of media type %j', async (type) => {
    const header = JSON.stringify({ pictures: [{ id: 'p', kind: 'image', type, size: 3 }] });
    const body = new TextEncoder().encode(`${header}\nAAA`);
    const response = await service.request('POST', '/changes', body);
    const pageTakes =
      unstorableReason({ id: 'p', image: `data:${type};base64,QUFB` }) === undefined;
    expect(response.ok).toBe(pageTakes);
  });
});
