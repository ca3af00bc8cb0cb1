// Generated pictures dropped on the window, side by side in one run with what storing them costs
// at the least: 200 PNGs of 2 MB, each with the generation data of a web UI, dropped on an empty
// library (from the drop to the toast, and the memory all the processes held above what they held
// before), against lumicrate-picture-save-reference storing the same files with the storage
// service's picture save in process. Also the longest the page's main thread was busy at a
// stretch meanwhile, which is how long the window could not answer.
// Prints figures; run after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/image_import_bench.mjs
// (about 1 GB of disk; a few minutes).
import { execFileSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { noisePng, pngWithText } from '../tests/e2e/pictures.mjs';
import { imageDropTarget } from '../tests/e2e/ui.mjs';
import { appBinary, makeDirs } from '../tests/e2e/webdriver.mjs';
import {
  emptyLibrarySettled,
  median,
  memoryDuring,
  readyLibrary,
  toastSeen,
  withApp,
} from './measure.mjs';

const COUNT = Number(process.env.IMAGE_COUNT ?? 200);
const MB = 1000 * 1000;
const buildDir = path.dirname(appBinary());
const ms = (value) => `${value.toFixed(0)} ms`;

function writePictures(dir) {
  return Array.from({ length: COUNT }, (_, i) => {
    const file = path.join(dir, `lighthouse-${String(i).padStart(3, '0')}.png`);
    const parameters =
      `a lighthouse at dusk, variant ${i}\nNegative prompt: blurry\n` +
      `Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: ${1000 + i}, Size: 512x512, Model: dreamy_v2`;
    writeFileSync(file, pngWithText(noisePng(2 * MB), { parameters }));
    return file;
  });
}

function referenceSave(files, dir) {
  const tool = path.join(buildDir, 'lumicrate-picture-save-reference');
  const times = [];
  for (let round = 0; round < 3; round++) {
    rmSync(dir, { recursive: true, force: true });
    const output = execFileSync(tool, [dir, ...files]).toString();
    times.push(Number(/^(\d+) ms/.exec(output)[1]));
  }
  rmSync(dir, { recursive: true, force: true });
  return median(times);
}

/** Watches the page's main thread: the longest stretch between two timer ticks 10 ms apart. */
const WATCH_MAIN_THREAD = `
  window.longestBusy = 0;
  let last = performance.now();
  window.busyWatch = setInterval(() => {
    const now = performance.now();
    window.longestBusy = Math.max(window.longestBusy, now - last - 10);
    last = now;
  }, 10);`;

async function dropOnWindow(dirs, files) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await emptyLibrarySettled(session);
    const input = await imageDropTarget(session);
    const { result, beforeMb, peakMb } = await memoryDuring(app, async () => {
      const start = await session.execute(`${WATCH_MAIN_THREAD} return performance.now();`);
      await session.sendKeys(input, files.join('\n'));
      const shown = await toastSeen(session, `Imported ${COUNT} prompts from images`);
      const busy = await session.execute(
        'clearInterval(window.busyWatch); return window.longestBusy;',
      );
      return { ms: shown - start, busy };
    });
    return { ...result, aboveMb: peakMb - beforeMb };
  });
}

const work = await makeDirs();
const files = writePictures(work.root);
console.log(`${COUNT} PNGs of 2 MB with web-UI generation data:`);
const reference = referenceSave(files, path.join(work.root, 'reference'));
const library = await readyLibrary();
const dropped = await dropOnWindow(library, files);
console.log(`  reference (read each file, a change batch of it in process):  ${ms(reference)}`);
console.log(
  `  dropped on the window, drop to toast:  ${ms(dropped.ms)} (${(dropped.ms / reference).toFixed(2)} x), ` +
    `all processes ${dropped.aboveMb.toFixed(0)} MB above before; ` +
    `the page's main thread busy at most ${ms(dropped.busy)} at a stretch`,
);
rmSync(library.root, { recursive: true, force: true });
rmSync(work.root, { recursive: true, force: true });
