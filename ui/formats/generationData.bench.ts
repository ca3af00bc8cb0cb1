// How long reading the generation data of one picture takes, for crafted files that once froze
// the window when dropped on it, and for files past each bound on what is read. Run with
// `npx vitest bench --run --project node formats/`; it prints figures and fails on none. The
// window waits for each reading, which must stay under 250 ms.

import { bench, describe } from 'vitest';

import { readGenerationData } from './generationData';
import { CRAFTED_FILES } from './testing/craftedFiles';

const MB = 1_000_000;
const files = CRAFTED_FILES.map(([name, make]) => [name, make()] as const);

for (const [name, file] of files) {
  const reading = readGenerationData(file);
  const cut = reading.kind !== 'unreadable' && reading.cut === true ? ', cut' : '';
  console.log(`${name}: ${(file.length / MB).toFixed(1)} MB file, read as ${reading.kind}${cut}`);
}

describe('reading the generation data of one picture', () => {
  for (const [name, file] of files) {
    bench(name, () => {
      readGenerationData(file);
    });
  }
});
