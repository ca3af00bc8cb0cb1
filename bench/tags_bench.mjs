// Tags across a library of 100,000 prompts of about 1 KB, a tenth of them tagged "harbor", side
// by side in one run:
//   - a rename of that tag in the Tags manager (10,000 prompts changed, one batch), from the
//     submit to the host's answer and to the frame that paints the renamed row, against
//     put_prompts of 10,000 such records of a library of 100,000 in process
//     (lumicrate_storage_bench's BM_PutPromptsInPlace);
//   - a keystroke in the editor's tags field, which offers the library's tags, against a
//     keystroke in the search box and one in the editor's title field (which offers nothing): the
//     script of the input event and the painted frame.
// Medians; renames alternate between two names. Prints figures; run after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/tags_bench.mjs
// LUMICRATE_BENCH_COUNT sets the library's size (a tenth tagged "harbor"); the reference stays
// 10,000 of 100,000.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import path from 'node:path';

import { storageCommand } from '../tests/e2e/library.mjs';
import { appBinary } from '../tests/e2e/webdriver.mjs';
import {
  gridShown,
  median,
  readyLibrary,
  recordKeystrokes,
  timedWrite,
  withApp,
} from './measure.mjs';

const COUNT = Number(process.env.LUMICRATE_BENCH_COUNT ?? 100_000);
const ROUNDS = 5;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ms = (value) => `${value.toFixed(1)} ms`;

const WORDS =
  'lighthouse cliff dusk volumetric light portrait cinematic golden misty forest neon city rain bokeh ink sketch soft shadows wide angle storm quiet morning'.split(
    ' ',
  );
const words = (seed, count) =>
  Array.from({ length: count }, (_, i) => WORDS[(seed * 7 + i * 13) % WORDS.length]).join(' ');

function prompts() {
  return Array.from({ length: COUNT }, (_, i) => ({
    id: `p${i}`,
    title: `Study ${i}: ${words(i, 4)}`,
    promptText: words(i, 90),
    negativePrompt: `blurry, low quality, watermark, ${words(i + 1, 8)}`,
    // 2,000 tags besides "harbor", so the field has many to choose from.
    tags: `${i % 10 === 0 ? 'harbor' : 'coast'}, t${i % 2000}, dusk`,
    notes: `Try again with a longer lens. ${words(i + 2, 12)}`,
    rating: i % 6,
    createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  }));
}

/** In the page: renames the tag `from` to `to` in the open Tags manager (for timedWrite). */
const rename = (from, to) => `async () => {
  const row = [...document.querySelectorAll('[role="dialog"] li')].find((li) => li.querySelector('[aria-label="Rename ${from}"]'));
  row.querySelector('[aria-label="Rename ${from}"]').click();
  await new Promise((resolve) => setTimeout(resolve, 100));
  const field = document.querySelector('[aria-label="New name for ${from}"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '${to}');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await new Promise((resolve) => setTimeout(resolve, 100));
  const start = performance.now();
  field.form.requestSubmit();
  return { start, shown: () => document.querySelector('[aria-label="Rename ${to}"]') !== null };
}`;

/** Types each letter of `word` into the element the selector finds, `times` over. */
async function typing(session, selector, word, times) {
  const box = await recordKeystrokes(session, selector);
  const samples = [];
  for (let round = 0; round <= times; round++) {
    await session.execute('window.keystrokes = [];');
    for (const char of word) {
      await session.sendKeys(box, char);
      await sleep(150);
    }
    await sleep(300);
    // The first word warms the code up.
    if (round > 0) samples.push(...(await session.execute('return window.keystrokes;')));
    await session.clear(box);
    await sleep(400);
  }
  return {
    scriptMs: median(samples.map((sample) => sample.script)),
    // A frame that has not come by the end of the word counts as the slowest.
    paintedMs: median(samples.map((sample) => sample.painted ?? Infinity)),
  };
}

function putPromptsInProcess() {
  const output = execFileSync(
    path.join(path.dirname(appBinary()), 'lumicrate_storage_bench'),
    [
      '--benchmark_filter=^BM_PutPromptsInPlace',
      '--benchmark_repetitions=5',
      '--benchmark_color=false',
    ],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  ).toString();
  const plain = output.replace(/\u001b\[[\d;]*m/g, '');
  return Number(/^BM_PutPromptsInPlace\/10000_median\s+([\d.]+) ms/m.exec(plain)[1]);
}

const dirs = await readyLibrary();
await storageCommand(dirs, 'save_prompts', { prompts: prompts() });
try {
  const figures = await withApp(dirs, async ({ session }) => {
    await gridShown(session);
    await sleep(3000);
    const search = await typing(session, '[aria-label="Search prompts"]', 'harbor', 3);
    await session.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'New Prompt').click();`,
    );
    await sleep(500);
    const title = await typing(session, '[role="dialog"] input[id$="-title"]', 't19', 3);
    const field = await typing(session, '[role="dialog"] [role="combobox"]', 't19', 3);
    await session.execute(
      `document.querySelector('[role="dialog"] [aria-label="Close"]').click();`,
    );
    await sleep(500);
    await session.execute(
      `[...document.querySelectorAll('aside button')].find((b) => b.textContent.trim() === 'Tags').click();`,
    );
    await sleep(2000);
    const renames = [];
    for (let round = 0; round < ROUNDS * 2; round++) {
      const [from, to] = round % 2 === 0 ? ['harbor', 'port'] : ['port', 'harbor'];
      const times = await timedWrite(session, rename(from, to));
      if (!Array.isArray(times)) throw new Error(`the rename failed: ${times}`);
      renames.push({ storedMs: times[0], paintedMs: times[1] });
      await sleep(1500);
    }
    return {
      search,
      title,
      field,
      storedMs: median(renames.map((run) => run.storedMs)),
      paintedMs: median(renames.map((run) => run.paintedMs)),
    };
  });
  const reference = putPromptsInProcess();
  console.log(
    `${COUNT.toLocaleString('en')} prompts, ${(COUNT / 10).toLocaleString('en')} of them tagged "harbor":`,
  );
  console.log(`  put_prompts of 10,000 records in process:  ${ms(reference)}`);
  console.log(
    `  renaming the tag in the Tags manager, to stored:  ${ms(figures.storedMs)}, to painted ${ms(figures.paintedMs)} (${(figures.paintedMs / reference).toFixed(2)} x put_prompts)`,
  );
  console.log(
    `  a keystroke in the search box:   script ${ms(figures.search.scriptMs)}, painted ${ms(figures.search.paintedMs)}`,
  );
  console.log(
    `  a keystroke in the editor's title field:   script ${ms(figures.title.scriptMs)}, painted ${ms(figures.title.paintedMs)}`,
  );
  console.log(
    `  a keystroke in the tags field:   script ${ms(figures.field.scriptMs)}, painted ${ms(figures.field.paintedMs)}`,
  );
} finally {
  rmSync(dirs.root, { recursive: true, force: true });
}
