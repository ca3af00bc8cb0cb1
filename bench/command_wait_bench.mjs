// How long a trivial command waits for its answer while a big download is written, through the
// real window. A library of PROMPTS prompts with a picture of PICTURE_KB random bytes each (made
// for the run by lumicrate-make-library) is exported as the page's Export does it: the records'
// text with a placeholder for each picture, POSTed to app://localhost/downloads, which writes the
// file with every picture put in from disk. Meanwhile the page calls get_migration_status through
// lumicrate.invoke every 5 ms and times each answer, from the call to the resolved promise, and
// types into the search box every 100 ms, timing each keystroke from its input event to the
// frame that paints it. Prints, for each round, the download's time and size, the commands'
// waits and the keystrokes' times; and first, the same commands and keystrokes for 3 s without a
// download (the session's first keystrokes among them).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/command_wait_bench.mjs [PROMPTS PICTURE_KB ROUNDS]
//
// Defaults: 300 prompts of 1024 KB (a file of about 420 MB), 3 rounds; needs twice that on disk.
import { execFileSync } from 'node:child_process';
import { readdirSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';

import { appBinary } from '../tests/e2e/webdriver.mjs';
import { gridShown, readyLibrary, withApp, median } from './measure.mjs';

const [prompts = 300, pictureKb = 1024, rounds = 3] = process.argv.slice(2).map(Number);
const buildDir = path.dirname(appBinary());

// In the page: the download and the timed commands beside it.
const PAGE_SCRIPT = `
  const [count, alone, measure] = arguments;
  const token = Array.from(crypto.getRandomValues(new Uint8Array(16)),
                           (b) => b.toString(16).padStart(2, '0')).join('');
  const records = [];
  const pictures = [];
  for (let i = 0; i < count; i++) {
    records.push({ id: 'prompt' + i, title: 'Prompt ' + i, image: '\\u0000' + token + ':' + i });
    pictures.push(['prompt' + i, 'image']);
  }
  const text = JSON.stringify({ version: 1, prompts: records });
  const header = JSON.stringify({ name: 'command-wait-bench.json', token, pictures });
  const body = new TextEncoder().encode(header + '\\n' + text);
  const waits = [];
  let finished = false;
  const started = performance.now();
  // Alone: the same commands and keystrokes for as long, without a download beside them.
  const download = alone
    ? new Promise((resolve) => setTimeout(resolve, 3000)).then(() => ({ status: 0, answer: '' }))
        .finally(() => { finished = true; })
    : fetch('app://localhost/downloads', { method: 'POST', body })
        .then(async (response) => ({ status: response.status, answer: await response.text() }))
        .finally(() => { finished = true; });
  // A keystroke in the search box every 100 ms: from its input event to the frame that paints it.
  const box = document.querySelector('[aria-label="Search prompts"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const paints = [];
  const typing = (async () => {
    for (let key = 0; !finished && measure === 'keystrokes'; key++) {
      setValue.call(box, key % 8 === 7 ? '' : 'prompt 1'.slice(0, (key % 8) + 1));
      const typed = performance.now();
      box.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((resolve) => requestAnimationFrame(() => {
        const painted = new MessageChannel();
        painted.port1.onmessage = resolve;
        painted.port2.postMessage(null);
      }));
      paints.push(performance.now() - typed);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  })();
  while (!finished && measure === 'commands') {
    const asked = performance.now();
    await window.lumicrate.invoke('get_migration_status', {});
    waits.push([asked - started, performance.now() - asked]);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  await typing;
  const { status, answer } = await download;
  return { status, answer, downloadMs: performance.now() - started, waits, paints };
`;

const dirs = await readyLibrary();
try {
  execFileSync(path.join(buildDir, 'lumicrate-make-library'), [
    dirs.data,
    String(prompts),
    String(pictureKb),
  ]);
  console.log(`library: ${prompts} prompts with a ${pictureKb} KB picture each`);
  await withApp(dirs, async ({ session }) => {
    await session.setTimeouts({ script: 600_000 });
    await gridShown(session);
    // The window's start (the first screen's pictures, the read-ahead) settles first.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    // Commands and keystrokes are timed in turns, each alone beside the download: a keystroke
    // that redraws the grid holds the page, and a command's answer would wait for it.
    const runs = [
      { download: false, measure: 'commands' },
      { download: false, measure: 'keystrokes' },
    ];
    for (let round = 1; round <= rounds; round++) {
      runs.push({ round, download: true, measure: 'commands' });
      runs.push({ round, download: true, measure: 'keystrokes' });
    }
    for (const run of runs) {
      const outcome = await session.evalAsync(PAGE_SCRIPT, [prompts, !run.download, run.measure]);
      if (!outcome.ok) throw new Error(`the page failed: ${outcome.reason}`);
      const { status, answer, downloadMs } = outcome.value;
      const waits = outcome.value.waits.map(([, wait]) => wait);
      const paints = outcome.value.paints;
      const label = run.download
        ? `round ${run.round}, ${run.measure}`
        : `${run.measure}, no download (3 s)`;
      if (run.measure === 'keystrokes') {
        const sorted = [...paints].sort((a, b) => a - b);
        console.log(
          `${label}: ${paints.length} keystrokes, typed to painted: median ` +
            `${median(paints).toFixed(1)} ms, longest ${sorted.at(-1).toFixed(1)} ms ` +
            `(all: ${paints.map((paint) => paint.toFixed(0)).join(' ')})`,
        );
      }
      if (!run.download) {
        if (run.measure === 'commands') {
          console.log(
            `${label}: ${waits.length} commands, wait median ${median(waits).toFixed(1)} ms, ` +
              `longest ${Math.max(...waits).toFixed(1)} ms`,
          );
        }
        continue;
      }
      if (status !== 200) throw new Error(`the download failed (${status}): ${answer}`);
      const written = JSON.parse(answer);
      const mb = statSync(written.path).size / 1e6;
      const sorted = [...waits].sort((a, b) => a - b);
      const p99 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.99))];
      // Where in the download the long waits fell, from its start.
      const long = outcome.value.waits
        .filter(([, wait]) => wait > 50)
        .map(([at, wait]) => `${wait.toFixed(0)} ms at ${at.toFixed(0)} ms`);
      console.log(
        `${label}: download ${mb.toFixed(0)} MB in ${downloadMs.toFixed(0)} ms ` +
          `(missing pictures: ${written.missingPictures})` +
          (run.measure === 'commands'
            ? `; ${waits.length} commands beside it, wait median ${median(waits).toFixed(1)} ms, ` +
              `99th percentile ${p99.toFixed(1)} ms, longest ${sorted.at(-1).toFixed(1)} ms` +
              (long.length > 0 ? `; over 50 ms: ${long.join(', ')}` : '')
            : ''),
      );
      for (const name of readdirSync(dirs.downloads)) rmSync(path.join(dirs.downloads, name));
    }
  });
} finally {
  rmSync(dirs.root, { recursive: true, force: true });
}
