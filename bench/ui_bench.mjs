// How the window holds up with big libraries, measured in the real application under Xvfb, side
// by side in one run at 10, 100 and 1,000 prompts (LUMICRATE_BENCH_SIZES) and at 50,000:
//   - start to grid and to the first screen of pictures decoded, for prompts without pictures and
//     with a 1 MiB picture each (the first start without thumbnails, then with them), beside
//     `lumicrate-cmd load_app_data` on the same library, with the peak memory of the processes;
//   - an edited title saved, from the click to the toast;
//   - scrolling the illustrated grid from top to bottom: the share of frames over 16.7 ms;
//   - the daily backup, Export, and the exported file imported into an empty library: the time,
//     and the peak memory of all the processes above what they held before;
//   - 50,000 prompts without pictures: start to grid and typing (as in the scale case);
//   - scale: 1,000 against 100,000 prompts without pictures (LUMICRATE_BENCH_SCALE picks sizes):
//     start to grid minus an empty library's, beside load_app_data; the script and the painted
//     frame of a search keystroke for a word that matches few prompts and one that matches all;
//     a star and an edit, click to stored and to painted; a backup of the library imported into
//     an empty library and into the library itself, beside save_prompts in one process.
// Prints figures; run after a build:  xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ui_bench.mjs
// (LUMICRATE_BENCH_CASES=plain,pictures,backup,large,scale picks cases; the 1,000-picture library takes a
// few minutes to write and 1.4 GB of disk, and its export as much again).
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { storageCommand } from '../tests/e2e/library.mjs';
import { dataUrl, noisePng } from '../tests/e2e/pictures.mjs';
import { appBinary, launchApp, makeDirs, waitFor } from '../tests/e2e/webdriver.mjs';
import {
  appProcesses,
  emptyLibrarySettled,
  gridShown,
  median,
  memoryDuring,
  readyLibrary,
  recordKeystrokes,
  STAR_FIRST_CARD,
  timedImport,
  timedWrite,
  toastSeen,
  withApp,
} from './measure.mjs';

// The application paints without hardware acceleration on this machine's software renderer, but
// the build WebDriver drives keeps WebKit's default unless told: it is told, as the application
// would choose here (the painting case sets each policy itself).
process.env.LUMICRATE_HARDWARE_ACCELERATION ??= 'never';

const ROUNDS = Number(process.env.LUMICRATE_BENCH_ROUNDS ?? 3);
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const TAGS = [
  'landscape',
  'portrait',
  'dusk',
  'sea',
  'city',
  'forest',
  'macro',
  'neon',
  'ink',
  'film',
];
function prompts(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `p${i}`,
    title: `Lighthouse ${i}`,
    promptText: `A lighthouse on a cliff at dusk, volumetric light, 35mm, variant ${i}`,
    tags: `${TAGS[i % TAGS.length]}, ${TAGS[(i * 7) % TAGS.length]}`,
    platform: 'Midjourney',
    rating: i % 6,
    createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  }));
}

async function writeLibrary(dirs, count, pictureBytes) {
  await storageCommand(dirs, 'save_prompts', { prompts: prompts(count) });
  if (pictureBytes > 0) {
    for (let i = 0; i < count; i++) {
      await storageCommand(dirs, 'save_prompt_asset', {
        promptId: `p${i}`,
        kind: 'image',
        dataUrl: dataUrl(noisePng(pictureBytes)),
      });
    }
  }
}

/** Marks the daily backup as just made, or as two days old, so that the next start makes one. */
function markBackedUp(dirs, recently) {
  const at = recently ? Date.now() : Date.now() - 2 * 86_400_000;
  return storageCommand(dirs, 'save_preference', {
    key: 'lastBackup',
    value: new Date(at).toISOString(),
  });
}

function nativeLoad(dirs) {
  const tool = path.join(path.dirname(appBinary()), 'lumicrate-cmd');
  const times = [];
  let bytes = 0;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    bytes = execFileSync(tool, ['load_app_data'], {
      env: { ...process.env, XDG_DATA_HOME: dirs.data },
      maxBuffer: 4 * 1024 ** 3,
    }).length;
    times.push(performance.now() - start);
  }
  return { ms: median(times), bytes };
}

// When the machine started, in seconds: a process's start is counted from it. The kernel's btime
// is cut to whole seconds, which put every start up to a second late; the uptime gives it to 10 ms.
const bootTime = Date.now() / 1000 - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

/** Opens the application on the library, and reads when its grid first showed cards. */
async function startToGrid(dirs, { withoutThumbnails = false } = {}) {
  if (withoutThumbnails)
    rmSync(path.join(dirs.cache, 'com.quillbin.desktop'), { recursive: true, force: true });
  // Left open for the caller, which reads the processes' memory before it closes it.
  const app = await launchApp({ dirs });
  try {
    const mark = await waitFor(
      'the grid',
      () =>
        app.session.execute(
          `const mark = performance.getEntriesByName('lumicrate:grid-visible')[0];
           return mark ? { at: performance.timeOrigin + mark.startTime, inPage: mark.startTime } : null;`,
        ),
      { timeoutMs: 120_000, intervalMs: 50 },
    );
    // The first screen of cards with every picture on it decoded (to within the 50 ms poll).
    const decodedAt = await waitFor(
      'the first screen of pictures',
      () =>
        app.session.execute(
          `const images = [...document.querySelectorAll('main img')];
           return images.every((img) => img.complete)
             ? performance.timeOrigin + performance.now()
             : null;`,
        ),
      { timeoutMs: 120_000, intervalMs: 50 },
    );
    await sleep(1500);
    const processes = appProcesses(app);
    const host = processes.find((info) => info.name.startsWith('lumicrate-autom'));
    const web = processes.filter((info) => info.name.startsWith('WebKitWebProces'));
    const startedAt = (bootTime + host.startTicks / ticksPerSecond) * 1000;
    return {
      ms: mark.at - startedAt,
      pageMs: mark.inPage,
      decodedMs: decodedAt - startedAt,
      hostPeakMb: host.peakMb,
      webPeakMb: Math.max(...web.map((info) => info.peakMb)),
      allPeakMb: processes.reduce((total, info) => total + info.peakMb, 0),
      app,
    };
  } catch (error) {
    await app.close();
    throw error;
  }
}

/** Starts the application on the library ROUNDS times: the medians of what a start shows. */
async function starts(dirs, options) {
  const runs = [];
  for (let i = 0; i < ROUNDS; i++) {
    const run = await startToGrid(dirs, options);
    await run.app.close({ keepFiles: true });
    runs.push(run);
  }
  const of = (key) => median(runs.map((run) => run[key]));
  return {
    gridMs: of('ms'),
    pageMs: of('pageMs'),
    decodedMs: of('decodedMs'),
    hostPeakMb: of('hostPeakMb'),
    webPeakMb: of('webPeakMb'),
    allPeakMb: of('allPeakMb'),
  };
}

/** A library of `count` prompts, with a picture of `pictureBytes` each when not 0. */
async function library(count, pictureBytes) {
  const dirs = await readyLibrary();
  await writeLibrary(dirs, count, pictureBytes);
  return { dirs, native: nativeLoad(dirs) };
}

/**
 * In the page (where `sleep` is defined): opens the first card in the editor, adds a dot to its
 * title, and gives the "Save Changes" button.
 */
const EDIT_FIRST_TITLE = `async () => {
  document.querySelector('article h3').click();
  let title;
  while (!(title = document.querySelector('[role=dialog] input[id$="-title"]'))) await sleep(20);
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(title, title.value + '.');
  title.dispatchEvent(new Event('input', { bubbles: true }));
  await sleep(300);
  return [...document.querySelectorAll('[role=dialog] button')].find(
    (button) => button.textContent.trim() === 'Save Changes');
}`;

/**
 * Edits the newest prompt's title in the editor and saves it five times: the time from the click
 * on "Save Changes" until the page shows the toast (a mutation observer sees it), and until the
 * frame that paints it (medians, in the page's own clock).
 */
async function editAndSave(dirs) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await gridShown(session);
    const shown = [];
    const painted = [];
    for (let round = 0; round < 5; round++) {
      const times = await session.executeAsync(
        `const done = arguments[0];
         const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
         (async () => {
           const save = await (${EDIT_FIRST_TITLE})();
           const toast = () => document.querySelector('[role="status"][aria-live="polite"]')?.textContent.includes('Prompt updated');
           while (toast()) await sleep(50);
           let shownAt;
           const observer = new MutationObserver(() => {
             if (shownAt === undefined && toast()) shownAt = performance.now();
           });
           observer.observe(document.body, { subtree: true, childList: true, characterData: true });
           const start = performance.now();
           save.click();
           while (!toast()) await new Promise((resolve) => requestAnimationFrame(resolve));
           const paintedAt = performance.now();
           observer.disconnect();
           done([(shownAt ?? paintedAt) - start, paintedAt - start]);
         })().catch((error) => done(String(error)));`,
      );
      if (!Array.isArray(times)) throw new Error(`the edit failed: ${times}`);
      shown.push(times[0]);
      painted.push(times[1]);
      await sleep(3000);
    }
    return { shownMs: median(shown), paintedMs: median(painted) };
  });
}

/**
 * Scrolls the grid from top to bottom, 60 px a frame (a minute at most): the intervals between
 * frames, or none when the grid does not scroll.
 */
async function scrollThrough(dirs) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await gridShown(session);
    await sleep(2000);
    await session.setTimeouts({ script: 90_000 });
    const { value } = await session.evalAsync(
      `let scroller = document.querySelector('article');
       while (scroller && getComputedStyle(scroller).overflowY !== 'auto') scroller = scroller.parentElement;
       if (!scroller || scroller.scrollHeight <= scroller.clientHeight) return [];
       const intervals = [];
       let last;
       const end = performance.now() + 60_000;
       await new Promise((resolve) => {
         const step = (now) => {
           if (last !== undefined) intervals.push(now - last);
           last = now;
           const bottom = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
           scroller.scrollTop += 60;
           if (!bottom && now < end) requestAnimationFrame(step);
           else resolve();
         };
         requestAnimationFrame(step);
       });
       return intervals;`,
    );
    return value;
  });
}

/**
 * Typing: each word a letter at a time, `times` over. For each keystroke, the script (from the
 * input event to the end of its task: a message posted during the event runs right after it)
 * and the painted frame (a message posted from the next animation frame), by word.
 */
async function typingFigures(dirs, words, { times = 3, env = {} } = {}) {
  return withApp(
    dirs,
    async (app) => {
      const { session } = app;
      await gridShown(session);
      const box = await recordKeystrokes(session, '[aria-label="Search prompts"]');
      const type = async (word) => {
        for (const char of word) {
          await session.sendKeys(box, char);
          await sleep(150);
        }
        await session.clear(box);
        await sleep(400);
      };
      // One word first, so the page's code is compiled and its fonts are drawn, as in use.
      await type(words[0]);
      const figures = {};
      for (const word of words) {
        await session.execute('window.keystrokes = [];');
        for (let round = 0; round < times; round++) await type(word);
        const samples = await session.execute('return window.keystrokes;');
        // The clearing after each word is an input event too; only the letters count.
        const letters = samples.filter((_, index) => (index + 1) % (word.length + 1) !== 0);
        figures[word] = {
          scriptMs: median(letters.map((sample) => sample.script)),
          paintedMs: median(letters.map((sample) => sample.painted)),
        };
      }
      return figures;
    },
    { env },
  );
}

function printTyping(typing) {
  for (const [word, figures] of Object.entries(typing)) {
    console.log(
      `  typing "${word}":${' '.repeat(14 - word.length)}script ${figures.scriptMs.toFixed(1)} ms, painted ${figures.paintedMs.toFixed(1)} ms (medians)`,
    );
  }
}

/**
 * A star on the first card, and an edited title saved, five times each: from the click to the
 * host's answer to the storage call (the page's mark), and to the frame that paints the change.
 */
async function writeFigures(dirs) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await gridShown(session);
    await sleep(2000);
    const timed = (action) => timedWrite(session, action);
    const edit = `async () => {
      const save = await (${EDIT_FIRST_TITLE})();
      const start = performance.now();
      save.click();
      return { start, shown: () => document.querySelector('[role=dialog]') === null };
    }`;
    const figures = {};
    for (const [name, action] of [
      ['star', STAR_FIRST_CARD],
      ['edit', edit],
    ]) {
      const stored = [];
      const painted = [];
      for (let round = 0; round < 5; round++) {
        const times = await timed(action);
        if (!Array.isArray(times)) throw new Error(`the ${name} failed: ${times}`);
        stored.push(times[0]);
        painted.push(times[1]);
        await sleep(1500);
      }
      figures[name] = { storedMs: median(stored), paintedMs: median(painted) };
    }
    return figures;
  });
}

/** A backup of `count` prompts without pictures, as Export writes it. */
function backupFile(dirs, count) {
  const file = path.join(dirs.root, `backup-${count}.json`);
  writeFileSync(
    file,
    JSON.stringify({ version: 1, exportedAt: new Date().toISOString(), prompts: prompts(count) }),
  );
  return file;
}

/**
 * save_prompts of the backup's list run in one process from its argument text (lumicrate-cmd,
 * into an empty library), the median of three: what an import must do at the least.
 */
async function inProcessSave(file) {
  const tool = path.join(path.dirname(appBinary()), 'lumicrate-cmd');
  const args = JSON.stringify({ prompts: JSON.parse(readFileSync(file, 'utf8')).prompts });
  const times = [];
  for (let round = 0; round < 3; round++) {
    const dirs = await makeDirs();
    const start = performance.now();
    execFileSync(tool, ['save_prompts', '-'], {
      input: args,
      env: { ...process.env, XDG_DATA_HOME: dirs.data },
    });
    times.push(performance.now() - start);
    rmSync(dirs.root, { recursive: true, force: true });
  }
  return median(times);
}

/** The backup imported through the window into the library: the time, and the toast. */
async function importInto(dirs, file, { empty }) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    if (empty) {
      await emptyLibrarySettled(session);
    } else {
      await gridShown(session);
      await sleep(2000);
    }
    const figures = await timedImport(app, file);
    const toast = await session.execute(
      'return document.querySelector(\'[role="status"][aria-live="polite"]\').textContent;',
    );
    return { ...figures, toast };
  });
}

/** An empty library's start to its first frame, the median of ROUNDS starts. */
async function emptyStart() {
  const dirs = await readyLibrary();
  const { gridMs } = await starts(dirs);
  rmSync(dirs.root, { recursive: true, force: true });
  return gridMs;
}

/**
 * Counts the frames that reach the screen (the X server's damage reports) while `work` runs:
 * the intervals between them, in milliseconds.
 */
async function screenFrames(seconds, work) {
  const tool = path.join(path.dirname(appBinary()), 'lumicrate-frame-counter');
  const counter = spawn(tool, [String(seconds)], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  counter.stdout.on('data', (data) => (output += data));
  const ended = new Promise((resolve) => counter.on('close', resolve));
  await waitFor('the frame counter', () => output.startsWith('ready'), { intervalMs: 20 });
  await work();
  await ended;
  return output.split('\n').slice(1).filter(Boolean).map(Number);
}

/** The page's animation frames for `ms` while scrolling the grid 60 px a frame, or idle. */
function animationFrames(session, ms, scrolling) {
  return session.executeAsync(
    `const [ms, scrolling, done] = arguments;
     let scroller = document.querySelector('article');
     while (scroller && getComputedStyle(scroller).overflowY !== 'auto') scroller = scroller.parentElement;
     const intervals = [];
     let last;
     const end = performance.now() + ms;
     const step = (now) => {
       if (last !== undefined) intervals.push(now - last);
       last = now;
       if (scrolling) scroller.scrollTop += 60;
       if (now < end) requestAnimationFrame(step);
       else done(intervals);
     };
     requestAnimationFrame(step);`,
    [ms, scrolling],
  );
}

/**
 * The window at each hardware acceleration policy: the idle page's animation frames, then
 * scrolling the grid for five seconds (animation frames and frames on the screen), then typing.
 */
async function paintingFigures(dirs, policy) {
  const app = await launchApp({ dirs, env: { LUMICRATE_HARDWARE_ACCELERATION: policy } });
  try {
    const { session } = app;
    await gridShown(session);
    await sleep(2000);
    await session.setTimeouts({ script: 60_000 });
    const idle = await animationFrames(session, 5000, false);
    let scrolled = [];
    const screen = await screenFrames(6, async () => {
      scrolled = await animationFrames(session, 5000, true);
    });
    return { idle, scrolled, screen };
  } finally {
    await app.close({ keepFiles: true });
  }
}

/** Over 16.7 ms is later than 60 frames a second; over 25 ms is a frame missed. */
function frameFigures(intervals) {
  if (intervals.length === 0) return 'does not scroll';
  const share = (limit) =>
    ((100 * intervals.filter((ms) => ms > limit).length) / intervals.length).toFixed(1);
  return `${intervals.length} frames, ${share(16.7)} % over 16.7 ms, ${share(25)} % over 25 ms, worst ${Math.max(...intervals).toFixed(0)} ms`;
}

function downloadsNamed(dirs, pattern) {
  const names = readdirSync(dirs.downloads).filter((name) => pattern.test(name));
  return names.map((name) => path.join(dirs.downloads, name));
}

/** The daily backup made at a start: from the grid to its toast, and the memory it took. */
async function dailyBackupFigures(dirs) {
  await markBackedUp(dirs, false);
  return withApp(dirs, async (app) => {
    const { session } = app;
    const { result, beforeMb, peakMb } = await memoryDuring(app, async () => {
      const gridAt = await waitFor(
        'the grid',
        () =>
          session.execute(
            `return performance.getEntriesByName('lumicrate:grid-visible')[0]?.startTime ?? null;`,
          ),
        { timeoutMs: 120_000, intervalMs: 50 },
      );
      return (await toastSeen(session, 'Daily backup saved to Downloads')) - gridAt;
    });
    const [file] = downloadsNamed(dirs, /^lumicrate-backup-.*\.json$/);
    const bytes = statSync(file).size;
    rmSync(file);
    return { ms: result, aboveMb: peakMb - beforeMb, bytes };
  });
}

/** Export: from the click to its toast, and the memory it took; the file is kept for import. */
async function exportFigures(dirs) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await gridShown(session);
    await sleep(2000);
    const button = await session.execute(
      'return document.querySelector(\'[title="Export all data"]\');',
    );
    const { result, beforeMb, peakMb } = await memoryDuring(app, async () => {
      const start = await session.execute('return performance.now();');
      await session.click(button);
      return (await toastSeen(session, 'Data exported')) - start;
    });
    const [file] = downloadsNamed(dirs, /^lumicrate-export-.*\.json$/);
    return { ms: result, aboveMb: peakMb - beforeMb, file };
  });
}

/** The stored prompts and pictures of a library: their count and the pictures' total size. */
function storedCounts(dirs) {
  const database = path.join(dirs.data, 'com.quillbin.desktop', 'quillbin.sqlite');
  const count = (table) =>
    Number(execFileSync('sqlite3', [database, `SELECT count(*) FROM ${table}`]).toString());
  const assets = path.join(dirs.data, 'com.quillbin.desktop', 'assets');
  const pictureBytes = readdirSync(assets, { withFileTypes: true })
    .filter((entry) => entry.isFile())
    .reduce((sum, entry) => sum + statSync(path.join(assets, entry.name)).size, 0);
  return { prompts: count('prompts'), pictures: count('prompt_assets'), pictureBytes };
}

/** The exported file imported into an empty library: the time, the memory, and what arrived. */
async function importFigures(file) {
  const dirs = await readyLibrary();
  return withApp(
    dirs,
    async (app) => {
      const { session } = app;
      await emptyLibrarySettled(session);
      const figures = await timedImport(app, file);
      const toast = await session.execute(
        'return document.querySelector(\'[role="status"][aria-live="polite"]\').textContent;',
      );
      return { ...figures, toast, stored: storedCounts(dirs) };
    },
    { keepFiles: false },
  );
}

const CASES = (process.env.LUMICRATE_BENCH_CASES ?? 'plain,pictures,backup,large,scale').split(',');
const SIZES = (process.env.LUMICRATE_BENCH_SIZES ?? '10,100,1000').split(',').map(Number);
const ms = (value) => `${value.toFixed(0)} ms`;
const mb = (value) => `${value.toFixed(0)} MB`;

console.log(`Medians of ${ROUNDS} starts; memory is the resident memory of all the processes.`);
for (const count of SIZES) {
  if (CASES.includes('plain')) {
    const { dirs, native } = await library(count, 0);
    const start = await starts(dirs);
    console.log(
      `\n${count} prompts without pictures (bundle ${(native.bytes / 1e6).toFixed(1)} MB):`,
    );
    console.log(`  lumicrate-cmd load_app_data:   ${ms(native.ms)}`);
    console.log(
      `  start to grid:                 ${ms(start.gridMs)} (${(start.gridMs / native.ms).toFixed(1)} x), page only ${ms(start.pageMs)}, all processes at peak ${mb(start.allPeakMb)}`,
    );
    const edit = await editAndSave(dirs);
    console.log(
      `  edit saved, click to toast:    ${ms(edit.shownMs)} in the page, ${ms(edit.paintedMs)} painted (medians of 5)`,
    );
    rmSync(dirs.root, { recursive: true, force: true });
  }
  if (!CASES.includes('pictures') && !CASES.includes('backup')) continue;
  const { dirs, native } = await library(count, MiB);
  console.log(
    `\n${count} prompts with a 1 MiB picture each (bundle ${(native.bytes / 1e6).toFixed(0)} MB):`,
  );
  console.log(`  lumicrate-cmd load_app_data:   ${ms(native.ms)}`);
  if (CASES.includes('pictures')) {
    for (const [label, options] of [
      ['first start (no thumbnails)', { withoutThumbnails: true }],
      ['start with thumbnails made  ', {}],
    ]) {
      const start = await starts(dirs, options);
      console.log(
        `  ${label}:  grid ${ms(start.gridMs)}, first screen of pictures ${ms(start.decodedMs)} (${(start.decodedMs / native.ms).toFixed(2)} x load_app_data), all processes at peak ${mb(start.allPeakMb)} (application ${mb(start.hostPeakMb)}, web ${mb(start.webPeakMb)})`,
      );
    }
    const edit = await editAndSave(dirs);
    console.log(
      `  edit saved, click to toast:    ${ms(edit.shownMs)} in the page, ${ms(edit.paintedMs)} painted (medians of 5)`,
    );
    console.log(`  scrolling top to bottom:       ${frameFigures(await scrollThrough(dirs))}`);
  }
  if (CASES.includes('backup')) {
    const backup = await dailyBackupFigures(dirs);
    console.log(
      `  daily backup:                  ${ms(backup.ms)} (${(backup.ms / native.ms).toFixed(2)} x load_app_data), ${(backup.bytes / 1e6).toFixed(0)} MB, all processes ${mb(backup.aboveMb)} above before`,
    );
    const exported = await exportFigures(dirs);
    console.log(
      `  export:                        ${ms(exported.ms)} (${(exported.ms / native.ms).toFixed(2)} x load_app_data), all processes ${mb(exported.aboveMb)} above before`,
    );
    const imported = await importFigures(exported.file);
    const original = storedCounts(dirs);
    const whole =
      JSON.stringify(imported.stored) === JSON.stringify(original) ? 'whole' : 'NOT WHOLE';
    console.log(
      `  import into an empty library:  ${ms(imported.ms)}, all processes ${mb(imported.aboveMb)} above before; ${imported.stored.prompts} prompts, ${imported.stored.pictures} pictures, ${(imported.stored.pictureBytes / 1e6).toFixed(0)} MB: ${whole}`,
    );
  }
  rmSync(dirs.root, { recursive: true, force: true });
}

if (CASES.includes('scale')) {
  const emptyMs = await emptyStart();
  console.log(`\nAn empty library: start to its first frame ${ms(emptyMs)}`);
  const rows = {};
  const sizes = (process.env.LUMICRATE_BENCH_SCALE ?? '1000,100000').split(',').map(Number);
  for (const count of sizes) {
    const { dirs, native } = await library(count, 0);
    const start = await starts(dirs);
    const typing = await typingFigures(dirs, ['variant 977', 'lighthouse']);
    const writes = await writeFigures(dirs);
    const file = backupFile(dirs, count);
    const reference = await inProcessSave(file);
    const empty = await readyLibrary();
    const intoEmpty = await importInto(empty, file, { empty: true });
    rmSync(empty.root, { recursive: true, force: true });
    const intoFull = await importInto(dirs, file, { empty: false });
    rows[count] = { writes };
    console.log(
      `\n${count} prompts without pictures (bundle ${(native.bytes / 1e6).toFixed(1)} MB):`,
    );
    console.log(`  lumicrate-cmd load_app_data:   ${ms(native.ms)}`);
    console.log(
      `  start to grid:                 ${ms(start.gridMs)}, minus the empty library's ${ms(start.gridMs - emptyMs)} = ${((start.gridMs - emptyMs) / native.ms).toFixed(2)} x load_app_data; all processes at peak ${mb(start.allPeakMb)}`,
    );
    printTyping(typing);
    for (const [name, figures] of Object.entries(writes)) {
      console.log(
        `  ${name}, click to stored:       ${ms(figures.storedMs)}, to painted ${ms(figures.paintedMs)} (medians of 5)`,
      );
    }
    console.log(`  save_prompts in one process:   ${ms(reference)}`);
    for (const [label, imported] of [
      ['import into an empty library ', intoEmpty],
      ['import into one that has them', intoFull],
    ]) {
      console.log(
        `  ${label}: ${ms(imported.ms)} (${(imported.ms / reference).toFixed(2)} x save_prompts), all processes ${mb(imported.aboveMb)} above before; "${imported.toast}"`,
      );
    }
    rmSync(dirs.root, { recursive: true, force: true });
  }
  for (const name of rows[1000] && rows[100_000] ? ['star', 'edit'] : []) {
    const [small, large] = [rows[1000].writes[name], rows[100_000].writes[name]];
    console.log(
      `${name} at 100,000 against 1,000: stored ${(large.storedMs / small.storedMs).toFixed(2)} x, painted ${(large.paintedMs / small.paintedMs).toFixed(2)} x`,
    );
  }
}

if (CASES.includes('painting')) {
  const { dirs } = await library(100_000, 0);
  console.log('\n100,000 prompts, painting at each hardware acceleration policy:');
  const share = (intervals) =>
    `${((100 * intervals.filter((ms) => ms > 16.7).length) / intervals.length).toFixed(0)} % over 16.7 ms`;
  for (const policy of ['default', 'never']) {
    const { idle, scrolled, screen } = await paintingFigures(dirs, policy);
    const typing = await typingFigures(dirs, ['lighthouse'], {
      times: 2,
      env: { LUMICRATE_HARDWARE_ACCELERATION: policy },
    });
    console.log(
      `  ${policy.padEnd(8)} idle page ${(idle.length / 5).toFixed(0)} animation frames/s (${share(idle)}); scrolling ${(scrolled.length / 5).toFixed(0)} animation frames/s (${share(scrolled)}), ${(screen.filter((ms) => ms < 5000).length / 5).toFixed(0)} frames/s on the screen (${share(screen)}, median ${median(screen).toFixed(1)} ms); typing painted ${typing.lighthouse.paintedMs.toFixed(1)} ms, script ${typing.lighthouse.scriptMs.toFixed(1)} ms`,
    );
  }
  rmSync(dirs.root, { recursive: true, force: true });
}

if (CASES.includes('large')) {
  const { dirs, native } = await library(50_000, 0);
  const start = await starts(dirs);
  console.log(`\n50,000 prompts without pictures (bundle ${(native.bytes / 1e6).toFixed(1)} MB):`);
  console.log(`  lumicrate-cmd load_app_data:   ${ms(native.ms)}`);
  console.log(
    `  start to grid:                 ${ms(start.gridMs)} (${(start.gridMs / native.ms).toFixed(1)} x), page only ${ms(start.pageMs)}, all processes at peak ${mb(start.allPeakMb)}`,
  );
  const typing = await typingFigures(dirs, ['variant 977', 'lighthouse']);
  printTyping(typing);
  rmSync(dirs.root, { recursive: true, force: true });
}
