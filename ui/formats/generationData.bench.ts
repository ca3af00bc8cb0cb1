// How long reading the generation data of one picture takes: for crafted files that once froze
// the window when dropped on it, for files past each bound on what is read, and for pictures of
// a generator's usual size in each carrier the readers look in. Run with
// `npx vitest bench --run --project node formats/generationData`; it prints figures and fails on
// none. The window waits for each reading, which must stay under 250 ms for any file, and
// should take under 5 ms for an ordinary picture of 2 MB.

import { bench, describe } from 'vitest';

import { readGenerationData } from './generationData';
import { CRAFTED_FILES, PICTURE_FILES } from './testing/craftedFiles';

const MB = 1_000_000;
const make = (cases: typeof CRAFTED_FILES) => cases.map(([name, file]) => [name, file()] as const);
const crafted = make(CRAFTED_FILES);
const pictures = make(PICTURE_FILES);

for (const [name, file] of [...pictures, ...crafted]) {
  const reading = readGenerationData(file);
  const cut = reading.kind !== 'unreadable' && reading.cut === true ? ', cut' : '';
  console.log(`${name}: ${(file.length / MB).toFixed(1)} MB file, read as ${reading.kind}${cut}`);
}

describe('reading the generation data of a picture of the usual size', () => {
  for (const [name, file] of pictures) {
    bench(name, () => {
      readGenerationData(file);
    });
  }
});

describe('reading the generation data of one crafted picture', () => {
  for (const [name, file] of crafted) {
    bench(name, () => {
      readGenerationData(file);
    });
  }
});
