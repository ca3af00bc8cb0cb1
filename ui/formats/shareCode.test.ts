import { Gzip } from 'fflate';
import { beforeAll, describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import { fflateGzip, streamGzip } from './gzip';
import {
  decodeShareCode,
  encodeShareCode,
  SHARE_CODE_LIMIT,
  SHARE_CODE_MAX_LENGTH,
  SHARE_CODE_MAX_PROMPTS,
} from './shareCode';

const prompts: Prompt[] = [
  { id: 'a', title: 'Fuchs — 狐 🦊', image: 'data:image/png;base64,AAAA', rating: 0, tags: 'x' },
  { id: 'b', type: 'video', startFrame: null, endFrame: 'e', referenceImage: 'r', seed: 7 },
];
const withoutPictures = [
  { id: 'a', title: 'Fuchs — 狐 🦊', rating: 0, tags: 'x' },
  { id: 'b', type: 'video', seed: 7 },
];

const TOO_LARGE = 'Share code too large: it expands beyond 4 MB';

/** A code around already gzipped bytes, written without the encoder under test. */
function codeOf(packed: Uint8Array): string {
  const base64 = btoa(String.fromCharCode(...packed));
  return 'QB1:' + base64.replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

async function codeFor(payload: string | Uint8Array): Promise<string> {
  const bytes = typeof payload === 'string' ? new TextEncoder().encode(payload) : payload;
  return codeOf(await fflateGzip.gzip(bytes));
}

/** 8 MB of zeros gzipped (about 8 kB), built without holding the 8 MB in memory. */
function gzipBomb(): Uint8Array {
  const parts: Uint8Array[] = [];
  const gzip = new Gzip({ level: 9 }, (chunk) => parts.push(chunk));
  const zeros = new Uint8Array(1024 * 1024);
  for (let i = 0; i < 8; i++) gzip.push(zeros);
  gzip.push(new Uint8Array(0), true);
  const out = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  parts.reduce((at, part) => (out.set(part, at), at + part.length), 0);
  return out;
}

let bomb: Uint8Array = new Uint8Array(0);
beforeAll(() => {
  bomb = gzipBomb();
});

const engines = [
  ['stream', streamGzip],
  ['fflate', fflateGzip],
] as const;

describe.each(engines)('share codes with the %s engine', (_, engine) => {
  it('round-trips prompts without their pictures, in URL-safe text', async () => {
    const code = await encodeShareCode(prompts, engine);
    expect(code).toMatch(/^QB1:[A-Za-z0-9_-]+$/);
    expect(await decodeShareCode(code, engine)).toEqual({ ok: true, prompts: withoutPictures });
    expect(prompts[0]?.image).toBe('data:image/png;base64,AAAA');
    // Either engine reads the other's codes: both write plain gzip.
    for (const [, other] of engines) {
      expect(await decodeShareCode(code, other)).toEqual({ ok: true, prompts: withoutPictures });
    }
  });

  it('tolerates whitespace around and inside a pasted code', async () => {
    const code = await encodeShareCode(prompts, engine);
    const wrapped = `\n  ${code.slice(0, 20)}\r\n${code.slice(20, 40)} \t${code.slice(40)}  \n`;
    expect(await decodeShareCode(wrapped, engine)).toEqual({ ok: true, prompts: withoutPictures });
  });

  it.each([
    ['a lower-case prefix', async () => 'qb1:' + (await encodeShareCode(prompts)).slice(4)],
    ['no prefix', async () => (await encodeShareCode(prompts)).slice(4)],
  ])('refuses %s with the prefix message', async (__, code) => {
    expect(await decodeShareCode(await code(), engine)).toEqual({
      ok: false,
      message: 'Not a valid share code — must start with "QB1:"',
    });
  });

  it('refuses JSON that is not a list, and reports the parser on broken JSON', async () => {
    const object = await codeFor('{"id":"a"}');
    expect(await decodeShareCode(object, engine)).toEqual({
      ok: false,
      message: 'Invalid share code: expected an array of prompts',
    });
    const broken = '[{"id":';
    const parserMessage = (() => {
      try {
        return JSON.parse(broken);
      } catch (error) {
        return (error as Error).message;
      }
    })();
    const result = await decodeShareCode(await codeFor(broken), engine);
    expect(result).toEqual({ ok: false, message: parserMessage });
  });

  it('replaces invalid UTF-8 rather than failing', async () => {
    const code = await codeFor(new Uint8Array([0x5b, 0x22, 0xff, 0x22, 0x5d]));
    expect(await decodeShareCode(code, engine)).toEqual({ ok: true, prompts: ['\uFFFD'] });
  });

  it.each([
    ['a character outside base64', async () => 'QB1:H4sI*AAA'],
    ['a single dangling character', async () => 'QB1:H4sIA'],
    ['padding in the middle', async () => 'QB1:H4==sIAA'],
    ['base64 that is not gzip', async () => 'QB1:bm90IGd6aXAgYXQgYWxs'],
    ['an empty code', async () => 'QB1:'],
    ['a cut-off code', async () => (await encodeShareCode(prompts)).slice(0, -12)],
    [
      'damaged compressed data',
      async () => {
        const code = await encodeShareCode(prompts);
        return code.slice(0, 30) + (code[30] === 'A' ? 'B' : 'A') + code.slice(31);
      },
    ],
  ])('fails with a message on %s', async (__, code) => {
    const result = await decodeShareCode(await code(), engine);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message.length).toBeGreaterThan(3);
  });

  describe('against a gzip bomb', () => {
    it('refuses a code that expands beyond 4 MB', async () => {
      const result = await decodeShareCode(codeOf(bomb), engine);
      expect(result).toEqual({ ok: false, message: TOO_LARGE });
    });

    it('stops inflating at the limit instead of inflating everything first', async () => {
      // Cut off after about 6 MB of output: a decoder that inflated everything before looking at
      // the size would trip over the missing end instead of the size.
      const cut = bomb.subarray(0, Math.floor(bomb.length * 0.75));
      expect(await decodeShareCode(codeOf(cut), engine)).toEqual({ ok: false, message: TOO_LARGE });
    });
  });
});

/** Ten prompts whose JSON takes exactly `size` bytes, their texts drawn from `alphabet`. */
function promptsOfSize(size: number, alphabet: string): Prompt[] {
  const prompts: Prompt[] = Array.from({ length: SHARE_CODE_MAX_PROMPTS }, (_, i) => ({
    id: `p${i}`,
    promptText: '',
  }));
  const room = size - JSON.stringify(prompts).length;
  // A small xorshift generator: poorly compressible text without the cost of crypto.
  let state = 0x9e3779b9;
  const chars = new Uint8Array(room);
  for (let i = 0; i < room; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    chars[i] = alphabet.charCodeAt((state >>> 0) % alphabet.length);
  }
  const text = new TextDecoder('latin1').decode(chars);
  const share = Math.ceil(room / prompts.length);
  return prompts.map((prompt, i) => ({
    ...prompt,
    promptText: text.slice(i * share, (i + 1) * share),
  }));
}

// Every printable ASCII character that JSON writes as itself: the least compressible prompt text.
const PRINTABLE = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i))
  .filter((char) => char !== '"' && char !== '\\')
  .join('');

describe('share code limits', () => {
  const limits = [
    {
      limit: 'prompt count',
      over: () => codeFor(JSON.stringify(Array.from({ length: 11 }, (_, i) => ({ id: `p${i}` })))),
      message: 'Share code holds 11 prompts; a share code carries at most 10',
      atLimit: () => promptsOfSize(2000, 'ab'),
    },
    {
      limit: 'inflated size',
      over: () => codeFor(`["${'x'.repeat(SHARE_CODE_LIMIT - 3)}"]`),
      message: 'Share code too large: it expands beyond 4 MB',
      atLimit: () => promptsOfSize(SHARE_CODE_LIMIT, 'x'),
    },
    {
      limit: 'text length',
      over: async () => `QB1:${'A'.repeat(SHARE_CODE_MAX_LENGTH + 1)}`,
      message: 'Share code too long: more than 6 MB of text',
      // Text that barely compresses: about the longest code a payload within the limit gives.
      atLimit: () => promptsOfSize(SHARE_CODE_LIMIT, PRINTABLE),
    },
  ];

  it.each(limits)('refuses a code just over the $limit limit', async ({ over, message }) => {
    expect(await decodeShareCode(await over())).toEqual({ ok: false, message });
  });

  it.each(limits)('round-trips a real code at the $limit limit', async ({ atLimit }) => {
    const prompts = atLimit();
    const code = await encodeShareCode(prompts);
    expect(await decodeShareCode(code)).toEqual({ ok: true, prompts });
  });

  it('counts the text without the white space a mail program adds', async () => {
    const code = await encodeShareCode(promptsOfSize(2000, 'ab'));
    const wrapped = code.slice(0, 10) + ' '.repeat(SHARE_CODE_MAX_LENGTH) + code.slice(10);
    expect((await decodeShareCode(wrapped)).ok).toBe(true);
  });

  it.each([
    ['more than ten prompts', () => promptsOfSize(2000, 'ab').concat({ id: 'eleventh' })],
    ['prompts larger than the limit', () => promptsOfSize(SHARE_CODE_LIMIT + 1, 'x')],
  ])('refuses to encode %s', async (_, prompts) => {
    await expect(encodeShareCode(prompts())).rejects.toThrow(Error);
  });
});
