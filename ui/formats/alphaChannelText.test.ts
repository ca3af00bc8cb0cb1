import { gzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';

import { readAlphaChannelText } from './alphaChannelText';
import { concatBytes } from './bytes';
import { PICTURE_TEXT_LIMIT } from './textLimits';
import {
  GZIP_MAGIC,
  hiddenBytes,
  hiddenGzipText,
  hiddenPlainText,
  PLAIN_MAGIC,
  rgbaPngWithHiddenText,
  type AlphaPngOptions,
} from './testing/alphaPng';
import { pngFile, tEXt } from './testing/imageFiles';

const encoder = new TextEncoder();

// A web UI's parameters text, as the extension hides it uncompressed.
const PARAMETERS =
  'a lighthouse at dusk, oil painting, 狐\nNegative prompt: blurry\n' +
  'Steps: 28, Sampler: Euler a, CFG scale: 5, Seed: 1234, Size: 832x1216, Model: animagine';

// NovelAI's JSON as its writer builds it from the PNG text chunks it also writes (Title left
// out), the generation settings a JSON text in "Comment": nai_meta_writer.py in
// github.com/NovelAI/novelai-image-metadata.
const NOVELAI_JSON = JSON.stringify({
  Description: '1girl, lighthouse, dusk',
  Software: 'NovelAI',
  Source: 'NovelAI Diffusion V4 4BDE2A90',
  Comment: JSON.stringify({
    prompt: '1girl, lighthouse, dusk',
    uc: 'lowres, bad anatomy',
    seed: 3170145021,
    steps: 28,
    scale: 5,
    sampler: 'k_euler_ancestral',
  }),
});

const text = (value: string, cut = false) => ({ kind: 'text', text: value, cut });

/** A pseudo-random alpha value for each pixel, so that every filter predicts something. */
const variedAlpha = (x: number, y: number) => (x * 97 + y * 57 + ((x * y) % 13) * 31) & 0xff;

describe('readAlphaChannelText', () => {
  const readable: {
    name: string;
    size: [number, number];
    hidden: Uint8Array;
    options?: AlphaPngOptions;
    expected: string;
  }[] = [
    {
      name: 'plain text, the header within the first column',
      size: [48, 200],
      hidden: hiddenPlainText(PARAMETERS),
      expected: PARAMETERS,
    },
    {
      name: "NovelAI's compressed JSON",
      size: [64, 256],
      hidden: hiddenGzipText(NOVELAI_JSON),
      expected: NOVELAI_JSON,
    },
    {
      name: 'a picture shorter than the magic, each byte running on into the next column',
      size: [400, 7],
      hidden: hiddenPlainText(PARAMETERS),
      expected: PARAMETERS,
    },
    {
      name: 'a picture of one row',
      size: [2000, 1],
      hidden: hiddenGzipText(PARAMETERS),
      expected: PARAMETERS,
    },
    {
      name: 'a picture exactly as tall as the header, the text from the second column',
      size: [30, 152],
      hidden: hiddenPlainText(PARAMETERS),
      expected: PARAMETERS,
    },
    {
      name: 'alpha values of every kind around the bits, through every filter',
      size: [40, 97],
      hidden: hiddenPlainText(PARAMETERS),
      options: { alpha: variedAlpha },
      expected: PARAMETERS,
    },
    {
      name: 'picture data in IDAT chunks of a few bytes',
      size: [33, 130],
      hidden: hiddenGzipText(NOVELAI_JSON),
      options: { idatSize: 7, alpha: variedAlpha },
      expected: NOVELAI_JSON,
    },
    {
      name: 'an empty text',
      size: [20, 20],
      hidden: hiddenBytes(PLAIN_MAGIC, new Uint8Array(0)),
      expected: '',
    },
    {
      name: 'text as long as the picture holds',
      // 16 × 19 pixels: 152 bits of header, 152 of text.
      size: [16, 19],
      hidden: hiddenPlainText('nineteen characters'),
      expected: 'nineteen characters',
    },
  ];

  it.each(readable)('reads $name', ({ size: [width, height], hidden, options, expected }) => {
    const file = rgbaPngWithHiddenText(width, height, hidden, options);
    expect(readAlphaChannelText(file)).toEqual(text(expected));
  });

  it('reads the text from the rows that hold it, however damaged the rows below', () => {
    // The text takes the first 1,500 or so of 20,000 rows.
    const file = rgbaPngWithHiddenText(16, 20_000, hiddenPlainText(PARAMETERS), {
      zlib: (stream) => {
        // Past the first quarter, the deflate data is garbage, then cut off.
        const damaged = stream.slice(0, Math.floor(stream.length / 2));
        damaged.fill(0xff, Math.floor(stream.length / 4));
        return damaged;
      },
    });
    expect(readAlphaChannelText(file)).toEqual(text(PARAMETERS));
  });

  const readsNone: { name: string; file: () => Uint8Array }[] = [
    {
      name: 'an opaque picture',
      file: () => rgbaPngWithHiddenText(64, 64, new Uint8Array(0)),
    },
    {
      name: 'a picture whose alpha values hide nothing',
      file: () => rgbaPngWithHiddenText(64, 64, new Uint8Array(0), { alpha: variedAlpha }),
    },
    {
      name: 'a magic wrong in its last byte',
      file: () => rgbaPngWithHiddenText(64, 64, hiddenBytes('stealth_pnginfx', new Uint8Array(9))),
    },
    {
      name: 'the magic of text hidden in the colours, which is not read',
      file: () => rgbaPngWithHiddenText(64, 64, hiddenBytes('stealth_rgbinfo', new Uint8Array(9))),
    },
    {
      name: 'the magic shifted by one bit',
      file: () =>
        rgbaPngWithHiddenText(64, 64, concatBytes([Uint8Array.of(0x7f), hiddenPlainText('x')])),
    },
    ...(
      [
        ['an RGB picture', { colourType: 2 }],
        ['a grey picture with alpha', { colourType: 4 }],
        ['a 16-bit RGBA picture', { bitDepth: 16 }],
        ['an interlaced picture', { interlace: 1 }],
      ] as const
    ).map(([name, header]) => ({
      name: `${name}, whatever its rows would hold as 8-bit RGBA`,
      file: () => rgbaPngWithHiddenText(64, 64, hiddenPlainText(PARAMETERS), header),
    })),
    {
      name: 'a picture too small for the header',
      file: () => rgbaPngWithHiddenText(151, 1, new Uint8Array(0)),
    },
    {
      name: 'picture data that ends before the magic does',
      // The magic takes the first 120 rows.
      file: () => rgbaPngWithHiddenText(4, 140, hiddenPlainText('x'), { rows: 119 }),
    },
    {
      name: 'picture data that ends in damage before the magic does',
      file: () =>
        rgbaPngWithHiddenText(8, 400, hiddenPlainText(PARAMETERS), {
          zlib: (stream) => stream.fill(0xff, 100),
        }),
    },
    {
      name: 'a PNG with a grey 1×1 picture',
      file: () => pngFile(tEXt('parameters', PARAMETERS)),
    },
    { name: 'a file that is not a PNG', file: () => encoder.encode(PARAMETERS) },
  ];

  it.each(readsNone)('finds nothing in $name', ({ file }) => {
    expect(readAlphaChannelText(file())).toEqual({ kind: 'none' });
  });

  const damaged: { name: string; file: () => Uint8Array }[] = [
    {
      name: 'a length of 4 GiB in a small picture',
      file: () =>
        rgbaPngWithHiddenText(64, 64, hiddenBytes(GZIP_MAGIC, new Uint8Array(9), 0xffffffff)),
    },
    {
      name: 'a length one bit longer than the picture holds',
      file: () =>
        rgbaPngWithHiddenText(16, 19, hiddenBytes(PLAIN_MAGIC, encoder.encode('x'), 16 * 19 - 151)),
    },
    {
      name: 'compressed text that does not inflate',
      file: () => rgbaPngWithHiddenText(64, 64, hiddenBytes(GZIP_MAGIC, encoder.encode('no gz'))),
    },
    {
      name: 'compressed text cut short',
      file: () => {
        const packed = gzipSync(encoder.encode(NOVELAI_JSON));
        return rgbaPngWithHiddenText(
          64,
          64,
          hiddenBytes(GZIP_MAGIC, packed.subarray(0, packed.length / 2), packed.length * 8),
        );
      },
    },
    {
      name: 'picture data that ends within the text',
      // The text runs on to the last row, in the columns that follow.
      file: () => rgbaPngWithHiddenText(24, 300, hiddenPlainText(PARAMETERS), { rows: 299 }),
    },
    {
      name: 'picture data that ends within the length',
      // The magic takes 120 rows of the first column, the length the 20 rows that follow.
      file: () => rgbaPngWithHiddenText(4, 140, hiddenPlainText('x'), { rows: 130 }),
    },
    {
      name: 'picture data that ends in damage within the text',
      file: () =>
        rgbaPngWithHiddenText(24, 300, hiddenPlainText(PARAMETERS), {
          zlib: (stream) => stream.fill(0xff, stream.length - 100),
        }),
    },
  ];

  it.each(damaged)('finds damage in $name', ({ file }) => {
    expect(readAlphaChannelText(file())).toMatchObject({ kind: 'damaged' });
  });

  it('inflates compressed text no further than its limit, saying it was cut', () => {
    // 10 MiB of text in about 10 kB of gzip data.
    const bomb = gzipSync(new Uint8Array(10 * 1024 * 1024).fill(0x61), { level: 9 });
    const file = rgbaPngWithHiddenText(300, 300, hiddenBytes(GZIP_MAGIC, bomb));
    const reading = readAlphaChannelText(file);
    expect(reading).toMatchObject({ kind: 'text', cut: true });
    expect(reading.kind === 'text' && reading.text).toBe('a'.repeat(PICTURE_TEXT_LIMIT));
  });

  it('reads picture data from the IDAT chunks that run one after another', () => {
    // Two IDAT chunks, the second with the last few bytes of the rows the text runs on to.
    let length = 0;
    rgbaPngWithHiddenText(16, 200, hiddenPlainText(PARAMETERS), {
      zlib: (stream) => {
        length = stream.length;
        return stream;
      },
    });
    const file = rgbaPngWithHiddenText(16, 200, hiddenPlainText(PARAMETERS), {
      idatSize: length - 20,
    });
    const insert = (at: number) =>
      concatBytes([file.subarray(0, at), tEXt('Comment', 'x'), file.subarray(at)]);
    // The signature and the header chunk, then the IDAT chunks.
    const firstIdat = 8 + 25;
    expect(readAlphaChannelText(insert(firstIdat))).toEqual(text(PARAMETERS));
    // Another chunk after the first ends the picture data, though an IDAT chunk follows.
    expect(readAlphaChannelText(insert(firstIdat + 12 + length - 20))).toMatchObject({
      kind: 'damaged',
    });
  });
});
