// How long looking for text hidden in a PNG's alpha values takes: for pictures of a generator's
// usual size without any, which is nearly every picture read and must be turned down after a few
// rows, and for pictures with text hidden, or claiming to. Run with
// `npx vitest bench --run --project node formats/alphaChannelText`; it prints figures and fails
// on none.

import { bench, describe } from 'vitest';

import { readAlphaChannelText } from './alphaChannelText';
import {
  GZIP_MAGIC,
  hiddenBytes,
  hiddenGzipText,
  hiddenPlainText,
  rgbaPngWithHiddenText,
} from './testing/alphaPng';

const MB = 1_000_000;

const NOVELAI_JSON = JSON.stringify({
  Description: 'a lighthouse at dusk, oil painting, '.repeat(20),
  Software: 'NovelAI',
  Source: 'NovelAI Diffusion V4 4BDE2A90',
  Comment: JSON.stringify({
    prompt: 'a lighthouse at dusk, oil painting, '.repeat(20),
    uc: 'lowres, bad anatomy, '.repeat(20),
    seed: 3170145021,
    steps: 28,
    scale: 5,
  }),
});

const varied = (x: number, y: number) => (x * 97 + y * 57 + ((x * y) % 13) * 31) & 0xff;

// Colour noise of 1 makes a 1024×1536 file of about 2 MB, as a generator's PNG of that size is.
const cases: [name: string, file: Uint8Array][] = [
  ['1024×1536, nothing hidden', rgbaPngWithHiddenText(1024, 1536, new Uint8Array(0), { noise: 1 })],
  [
    '1024×1536 of noisy colour, nothing hidden',
    rgbaPngWithHiddenText(1024, 1536, new Uint8Array(0), { noise: 24 }),
  ],
  [
    '1024×1536 of flat colour, nothing hidden',
    rgbaPngWithHiddenText(1024, 1536, new Uint8Array(0), { noise: 0 }),
  ],
  [
    '1024×1536, alpha values of every kind',
    rgbaPngWithHiddenText(1024, 1536, new Uint8Array(0), { noise: 1, alpha: varied }),
  ],
  [
    "832×1216, NovelAI's compressed JSON hidden",
    rgbaPngWithHiddenText(832, 1216, hiddenGzipText(NOVELAI_JSON), { noise: 1 }),
  ],
  [
    '1024×1536, 64 kB of plain text hidden',
    rgbaPngWithHiddenText(1024, 1536, hiddenPlainText('a lighthouse, '.repeat(4700)), {
      noise: 1,
    }),
  ],
  [
    '1024×1536, a length of 4 GiB claimed',
    rgbaPngWithHiddenText(1024, 1536, hiddenBytes(GZIP_MAGIC, new Uint8Array(8), 0xffffffff), {
      noise: 1,
    }),
  ],
];

for (const [name, file] of cases) {
  const reading = readAlphaChannelText(file);
  const found =
    reading.kind === 'text' ? `${reading.text.length} characters of text` : reading.kind;
  console.log(`${name}: ${(file.length / MB).toFixed(1)} MB file, read as ${found}`);
}

describe('looking for text hidden in the alpha values of one picture', () => {
  for (const [name, file] of cases) {
    bench(name, () => {
      readAlphaChannelText(file);
    });
  }
});
