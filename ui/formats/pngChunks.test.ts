import { zlibSync } from 'fflate';
import { describe, expect, it } from 'vitest';

import { concatBytes } from './bytes';
import {
  crc32,
  MAX_PNG_KEYWORDS,
  PNG_SIGNATURE,
  PNG_INFLATED_TEXT_LIMIT,
  PNG_TEXT_LIMIT,
  readPngText,
} from './pngChunks';
import { ascii, IDAT, IEND, IHDR, iTXt, pngChunk, pngFile, tEXt, zTXt } from './testing/imageFiles';

const WANTED = new Set(['parameters', 'prompt']);
const SIGNATURE = Uint8Array.from(PNG_SIGNATURE);

describe('crc32', () => {
  it.each([
    ['', 0],
    ['123456789', 0xcbf43926],
    ['IEND', 0xae426082],
  ])('of %j is %s', (text, expected) => {
    expect(crc32(ascii(text))).toBe(expected);
  });
});

describe('readPngText', () => {
  const TEXT = 'a fox — 狐\nSteps: 20';

  const readable: { name: string; chunks: Uint8Array[]; expected: Record<string, string> }[] = [
    { name: 'tEXt in UTF-8', chunks: [tEXt('parameters', TEXT)], expected: { parameters: TEXT } },
    {
      name: 'tEXt in Latin-1',
      chunks: [tEXt('parameters', Uint8Array.of(0x63, 0x61, 0x66, 0xe9))],
      expected: { parameters: 'café' },
    },
    { name: 'zTXt', chunks: [zTXt('parameters', TEXT)], expected: { parameters: TEXT } },
    { name: 'iTXt', chunks: [iTXt('parameters', TEXT, false)], expected: { parameters: TEXT } },
    {
      name: 'compressed iTXt',
      chunks: [iTXt('parameters', TEXT, true)],
      expected: { parameters: TEXT },
    },
    {
      name: 'several keywords, the first chunk of each deciding, unwanted ones left out',
      chunks: [
        tEXt('Title', 'x'),
        tEXt('parameters', 'first'),
        zTXt('prompt', '{}'),
        iTXt('parameters', 'second', false),
      ],
      expected: { parameters: 'first', prompt: '{}' },
    },
    {
      name: 'a text chunk with a wrong CRC, skipped',
      chunks: [
        (() => {
          const chunk = tEXt('parameters', 'damaged');
          chunk[chunk.length - 1] = (chunk.at(-1) as number) ^ 1;
          return chunk;
        })(),
        tEXt('parameters', 'whole'),
      ],
      expected: { parameters: 'whole' },
    },
    {
      name: 'damaged compressed text, which still decides for its keyword',
      chunks: [
        pngChunk('zTXt', concatBytes([ascii('parameters\0\0'), Uint8Array.of(0x78, 0x9c, 1, 2)])),
        tEXt('parameters', 'later'),
      ],
      expected: {},
    },
    {
      name: 'a keyword without its separator',
      chunks: [pngChunk('tEXt', ascii('parameters'))],
      expected: {},
    },
    {
      name: 'keywords that only begin or end like a wanted one',
      chunks: [
        tEXt('parametersX', 'longer'),
        tEXt('paramete', 'shorter'),
        tEXt('Xprompt', 'before'),
        tEXt('Parameters', 'other case'),
        zTXt('prompt', 'wanted'),
      ],
      expected: { prompt: 'wanted' },
    },
  ];

  it.each(readable)('reads $name', ({ chunks, expected }) => {
    const result = readPngText(pngFile(...chunks), WANTED);
    expect(result).toEqual({ ok: true, texts: new Map(Object.entries(expected)), cut: new Set() });
  });

  it('reads text after the picture data and ignores bytes after the end', () => {
    const file = concatBytes([SIGNATURE, IHDR, IDAT, tEXt('prompt', 'late'), IEND, ascii('junk')]);
    expect(readPngText(file, WANTED)).toEqual({
      ok: true,
      texts: new Map([['prompt', 'late']]),
      cut: new Set(),
    });
  });

  it('keeps text up to its limit and cuts more there, at a character, saying so', () => {
    const letters = (n: number) => new Uint8Array(n).fill(0x78);
    const inflated = (keyword: string, bytes: Uint8Array) =>
      pngChunk('zTXt', concatBytes([ascii(keyword + '\0\0'), zlibSync(bytes, { level: 9 })]));
    const fox = new TextEncoder().encode('狐');
    // A three-byte character across the limit: cutting inside it would leave text that is no
    // longer UTF-8, and all of it would be read as Latin-1.
    const split = concatBytes([fox, letters(PNG_INFLATED_TEXT_LIMIT - 4), fox]);
    // Over the limit by more than a kilobyte, too long to be checked: taken despite its CRC.
    const unchecked = tEXt('Comment', letters(PNG_TEXT_LIMIT + 1024));
    unchecked[unchecked.length - 1] = (unchecked.at(-1) as number) ^ 1;
    const file = pngFile(
      inflated('parameters', letters(PNG_INFLATED_TEXT_LIMIT + 1)),
      inflated('prompt', letters(PNG_INFLATED_TEXT_LIMIT)),
      inflated('Source', split),
      unchecked,
      tEXt('Description', letters(PNG_TEXT_LIMIT)),
      iTXt('Software', 'x'.repeat(PNG_TEXT_LIMIT - 1) + 'é', false),
    );
    const keywords = ['parameters', 'prompt', 'Source', 'Comment', 'Description', 'Software'];
    const result = readPngText(file, new Set(keywords));
    if (!result.ok) throw new Error(result.reason);
    expect([...result.texts].map(([keyword, text]) => [keyword, text.length])).toEqual([
      ['parameters', PNG_INFLATED_TEXT_LIMIT],
      ['prompt', PNG_INFLATED_TEXT_LIMIT],
      ['Source', PNG_INFLATED_TEXT_LIMIT - 3],
      ['Comment', PNG_TEXT_LIMIT],
      ['Description', PNG_TEXT_LIMIT],
      ['Software', PNG_TEXT_LIMIT - 1],
    ]);
    expect(result.texts.get('Source')?.startsWith('狐x')).toBe(true);
    expect(result.cut).toEqual(new Set(['parameters', 'Source', 'Comment', 'Software']));
  });

  describe('with every text wanted', () => {
    const keywords = Array.from({ length: MAX_PNG_KEYWORDS }, (_, i) => `k${i}`);
    const first = keywords.map((keyword) => tEXt(keyword, 'x'));
    const readAll = (...after: Uint8Array[]) => readPngText(pngFile(...first, ...after), 'all');

    it.each([
      { name: 'nothing after them', after: [], cut: [] },
      { name: 'repeats of their keywords', after: [tEXt('k0', 'y'), tEXt('k63', 'y')], cut: [] },
      {
        name: 'a keyword left unread, after a repeat',
        after: [tEXt('k1', 'y'), tEXt('parameters', 'a')],
        cut: ['parameters'],
      },
      {
        name: 'two keywords left unread, the first',
        after: [tEXt('Seed', '1'), tEXt('Steps', '2')],
        cut: ['Seed'],
      },
    ])('reads the first keywords only, and counts as cut $name', ({ after, cut }) => {
      const result = readAll(...after);
      if (!result.ok) throw new Error(result.reason);
      expect([...result.texts.keys()]).toEqual(keywords);
      expect(result.cut).toEqual(new Set(cut));
    });
  });

  const whole = pngFile(tEXt('parameters', TEXT));
  const hugeLength = (() => {
    const file = whole.slice();
    file.set([0x7f, 0xff, 0xff, 0xf0], 8 + IHDR.length);
    return file;
  })();
  const badType = (() => {
    const file = whole.slice();
    file[8 + IHDR.length + 4] = 0x31;
    return file;
  })();

  const broken: { name: string; file: Uint8Array; reason: string }[] = [
    { name: 'only the signature', file: SIGNATURE, reason: 'The PNG file is cut short' },
    {
      name: 'cut in a text chunk',
      file: whole.subarray(0, 40),
      reason: 'The PNG file is cut short',
    },
    {
      name: 'cut before its end chunk',
      file: whole.subarray(0, whole.length - IEND.length),
      reason: 'The PNG file is cut short',
    },
    { name: 'a chunk claiming 2 GB', file: hugeLength, reason: 'The PNG file is cut short' },
    {
      name: 'a chunk length beyond 2^31 - 1',
      file: (() => {
        const file = whole.slice();
        file.set([0x80, 0, 0, 0], 8 + IHDR.length);
        return file;
      })(),
      reason: 'A PNG chunk is damaged',
    },
    { name: 'a chunk type that is not letters', file: badType, reason: 'A PNG chunk is damaged' },
    {
      name: 'no header first',
      file: concatBytes([SIGNATURE, tEXt('parameters', TEXT), IHDR, IDAT, IEND]),
      reason: 'The PNG file has no header',
    },
    {
      name: 'no picture data',
      file: concatBytes([SIGNATURE, IHDR, tEXt('parameters', TEXT), IEND]),
      reason: 'The PNG file has no picture',
    },
    { name: 'another signature', file: ascii('GIF89a........'), reason: 'Not a PNG file' },
  ];

  it.each(broken)('reports a file with $name as broken', ({ file, reason }) => {
    expect(readPngText(file, WANTED)).toEqual({ ok: false, reason });
  });
});
