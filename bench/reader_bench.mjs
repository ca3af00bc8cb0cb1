// How long reading the generation data of one picture takes in the window's own engine (the web
// view's JavaScriptCore, not Node's V8): pictures of a generator's usual size in each carrier,
// the crafted files that once held the window for seconds when dropped on it, and files past
// each bound on what the readers read (ui/formats/testing/craftedFiles.ts). The readers are
// bundled and run in the page of the real application; each file is read five times, and the
// figures are the fastest, the median and the slowest reading. The window waits for each
// reading, which must stay under 250 ms.
// Prints figures; run after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/reader_bench.mjs
import { rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { median, readyLibrary, withApp } from './measure.mjs';

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../ui');
const { build } = createRequire(path.join(ui, 'package.json'))('esbuild');
const ROUNDS = 5;
const MB = 1_000_000;

const bundle = await build({
  stdin: {
    contents: `
      import { readGenerationData } from './formats/generationData';
      import { CRAFTED_FILES, PICTURE_FILES } from './formats/testing/craftedFiles';
      globalThis.readerBench = {
        read: readGenerationData,
        files: [...PICTURE_FILES, ...CRAFTED_FILES],
      };`,
    resolveDir: ui,
    loader: 'ts',
  },
  bundle: true,
  format: 'iife',
  platform: 'browser',
  target: 'es2022',
  write: false,
});
const readers = bundle.outputFiles[0].text;

const library = await readyLibrary();
await withApp(library, async ({ session }) => {
  await session.execute(readers);
  const names = await session.execute('return readerBench.files.map(([name]) => name);');
  for (const [index, name] of names.entries()) {
    const size = await session.execute(
      'window.benchFile = readerBench.files[arguments[0]][1](); return benchFile.length;',
      [index],
    );
    const times = [];
    let reading;
    for (let round = 0; round < ROUNDS; round++) {
      [reading, times[round]] = await session.execute(
        `const start = performance.now();
         const reading = readerBench.read(benchFile);
         const ms = performance.now() - start;
         return [reading.kind + (reading.cut === true ? ', cut' : ''), ms];`,
      );
    }
    await session.execute('window.benchFile = undefined;');
    const figure = (ms) => `${ms.toFixed(ms < 10 ? 1 : 0)} ms`;
    console.log(
      `${name} (${(size / MB).toFixed(1)} MB, read as ${reading}): ` +
        `${figure(Math.min(...times))} / ${figure(median(times))} / ${figure(Math.max(...times))}`,
    );
  }
});
rmSync(library.root, { recursive: true, force: true });
