// How the window holds up with a big library, measured in the real application under Xvfb:
//   - start to grid visible for 10,000 prompts without pictures and for 100 prompts with a 1 MiB
//     picture each, beside `lumicrate-cmd load_app_data` on the same library, with the peak
//     memory of the application's two processes;
//   - a search keystroke to the painted grid with 10,000 prompts;
//   - scrolling the grid of 10,000 prompts: the share of frames longer than 16.7 ms.
// Prints figures; run after a build:  xvfb-run -a -s "-screen 0 1920x1080x24" node bench/ui_bench.mjs
// (LUMICRATE_BENCH_CASES=plain,pictures,pictures1000,scroll chooses the cases).
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { markMigrated, storageCommand } from '../tests/e2e/library.mjs';
import { dataUrl, noisePng } from '../tests/e2e/pictures.mjs';
import { appBinary, launchApp, makeDirs, waitFor } from '../tests/e2e/webdriver.mjs';

const ROUNDS = Number(process.env.LUMICRATE_BENCH_ROUNDS ?? 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * q)];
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
  await markMigrated(dirs);
  await storageCommand(dirs, 'save_preference', {
    key: 'lastBackup',
    value: new Date().toISOString(),
  });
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

/** The application's process and its web processes, found under the driver. */
function descendants(pid) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  const children = new Map();
  for (const name of all) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const visit = (id) => {
    for (const child of children.get(id) ?? []) {
      found.push(child);
      visit(child);
    }
  };
  visit(pid);
  return found;
}

function processInfo(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const name = /^Name:\s+(.*)$/m.exec(status)[1];
  const peakKb = Number(/^VmHWM:\s+(\d+)/m.exec(status)?.[1] ?? 0);
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  return { pid, name, peakMb: peakKb / 1024, startTicks };
}

const bootTime = Number(/^btime\s+(\d+)/m.exec(readFileSync('/proc/stat', 'utf8'))[1]);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

/** Opens the application on the library, and reads when its grid first showed cards. */
async function startToGrid(dirs) {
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
    const processes = descendants(app.driver.pid).map(processInfo);
    const host = processes.find((info) => info.name.startsWith('lumicrate-autom'));
    const web = processes.filter((info) => info.name.startsWith('WebKitWebProces'));
    const startedAt = (bootTime + host.startTicks / ticksPerSecond) * 1000;
    return {
      ms: mark.at - startedAt,
      pageMs: mark.inPage,
      decodedMs: decodedAt - startedAt,
      hostPeakMb: host.peakMb,
      webPeakMb: Math.max(...web.map((info) => info.peakMb)),
      allPeakMb: processes
        .filter((info) => info !== undefined && !info.name.startsWith('WebKitWebDriv'))
        .reduce((total, info) => total + info.peakMb, 0),
      app,
    };
  } catch (error) {
    await app.close();
    throw error;
  }
}

async function startupFigures(label, count, pictureBytes) {
  const dirs = await makeDirs();
  await writeLibrary(dirs, count, pictureBytes);
  const runs = [];
  for (let i = 0; i < ROUNDS; i++) {
    const run = await startToGrid(dirs);
    await run.app.close({ keepFiles: true });
    runs.push(run);
  }
  const native = nativeLoad(dirs);
  const ms = median(runs.map((run) => run.ms));
  console.log(`\n${label} (bundle ${(native.bytes / 1e6).toFixed(1)} MB), medians of ${ROUNDS}:`);
  console.log(
    `  start to grid visible:            ${ms.toFixed(0)} ms (page only: ${median(runs.map((run) => run.pageMs)).toFixed(0)} ms)`,
  );
  console.log(
    `  first screen of pictures decoded: ${median(runs.map((run) => run.decodedMs)).toFixed(0)} ms`,
  );
  console.log(`  lumicrate-cmd load_app_data:      ${native.ms.toFixed(0)} ms`);
  console.log(`  ratio:                            ${(ms / native.ms).toFixed(1)}`);
  console.log(
    `  peak memory, application process: ${median(runs.map((run) => run.hostPeakMb)).toFixed(0)} MB`,
  );
  console.log(
    `  peak memory, web process:         ${median(runs.map((run) => run.webPeakMb)).toFixed(0)} MB`,
  );
  console.log(
    `  peak memory, all its processes:   ${median(runs.map((run) => run.allPeakMb)).toFixed(0)} MB`,
  );
  return dirs;
}

/** Waits until the grid shows cards. */
function gridShown(session) {
  return waitFor(
    'the grid',
    () => session.execute('return document.querySelectorAll("article").length > 0;'),
    { timeoutMs: 60_000 },
  );
}

/**
 * Edits the newest prompt's title in the editor and saves it: the time from the click on
 * "Save Changes" to the toast, in the page's own clock (the median of five saves).
 */
async function editAndSave(dirs) {
  const app = await launchApp({ dirs });
  try {
    const { session } = app;
    await gridShown(session);
    const times = [];
    for (let round = 0; round < 5; round++) {
      const ms = await session.executeAsync(
        `const done = arguments[0];
         const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
         (async () => {
           document.querySelector('article h3').click();
           let title;
           while (!(title = document.querySelector('[role=dialog] input[id$="-title"]'))) await sleep(20);
           const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
           setter.call(title, title.value + '.');
           title.dispatchEvent(new Event('input', { bubbles: true }));
           await sleep(200);
           const save = [...document.querySelectorAll('[role=dialog] button')].find(
             (button) => button.textContent.trim() === 'Save Changes');
           const toast = () => document.querySelector('[role="status"][aria-live="polite"]')?.textContent.includes('Prompt updated');
           while (toast()) await sleep(50);
           const start = performance.now();
           save.click();
           while (!toast()) await new Promise((resolve) => requestAnimationFrame(resolve));
           done(performance.now() - start);
         })().catch((error) => done(String(error)));`,
      );
      if (typeof ms !== 'number') throw new Error(`the edit failed: ${ms}`);
      times.push(ms);
      await sleep(3000);
    }
    console.log(`  edit saved, click to toast:       ${median(times).toFixed(0)} ms (median of 5)`);
  } finally {
    await app.close({ keepFiles: true });
  }
}

async function searchAndScroll(dirs) {
  const app = await launchApp({ dirs });
  try {
    const { session } = app;
    await gridShown(session);
    await session.execute(
      `window.searchSamples = [];
       const box = document.querySelector('[aria-label="Search prompts"]');
       box.addEventListener('input', (event) => {
         const start = event.timeStamp;
         // Scheduled during the event, so it runs in the frame after the grid has rendered;
         // the message after it arrives once that frame is painted.
         requestAnimationFrame(() => {
           const channel = new MessageChannel();
           channel.port1.onmessage = () => window.searchSamples.push(performance.now() - start);
           channel.port2.postMessage(null);
         });
       }, true);`,
    );
    const box = await session.execute(
      'return document.querySelector(\'[aria-label="Search prompts"]\');',
    );
    const type = async (words) => {
      for (const word of words) {
        for (const char of word) {
          await session.sendKeys(box, char);
          await sleep(120);
        }
        await session.clear(box);
        await sleep(300);
      }
    };
    // One word first, so the page's code is compiled and its fonts are drawn, as in use.
    await type(['lighthouse 12']);
    await session.execute('window.searchSamples = [];');
    await type(['lighthouse 12', 'dusk', 'variant 99', 'neon', 'lighthouse 45', 'film']);
    const samples = await session.execute('return window.searchSamples;');
    console.log(
      `\nsearch keystroke to painted grid, 10,000 prompts (${samples.length} keystrokes):`,
    );
    console.log(
      `  median ${median(samples).toFixed(1)} ms, 90th percentile ${quantile(samples, 0.9).toFixed(1)} ms, worst ${Math.max(...samples).toFixed(1)} ms`,
    );

    await session.setTimeouts({ script: 60_000 });
    // Frame intervals over five seconds: idle, then scrolling 60 px a frame.
    const frames = (scroll) =>
      session.evalAsync(
        `let scroller = document.querySelector('article');
         while (getComputedStyle(scroller).overflowY !== 'auto') scroller = scroller.parentElement;
         const intervals = [];
         let last;
         const end = performance.now() + 5000;
         await new Promise((resolve) => {
           const step = (now) => {
             if (last !== undefined) intervals.push(now - last);
             last = now;
             if (arguments[0]) scroller.scrollTop += 60;
             if (now < end) requestAnimationFrame(step);
             else resolve();
           };
           requestAnimationFrame(step);
         });
         return intervals;`,
        [scroll],
      );
    // Over 16.7 ms is later than 60 frames a second, if only by the timer's jitter; over 25 ms
    // is a frame missed.
    const report = (label, intervals) => {
      const share = (limit) =>
        ((100 * intervals.filter((ms) => ms > limit).length) / intervals.length).toFixed(1);
      console.log(
        `  ${label}: ${intervals.length} frames in 5 s, ${share(16.7)} % over 16.7 ms, ${share(25)} % over 25 ms, median ${median(intervals).toFixed(1)} ms, worst ${Math.max(...intervals).toFixed(1)} ms`,
      );
    };
    console.log('\nframes, 10,000 prompts:');
    report('idle     ', (await frames(false)).value);
    report('scrolling', (await frames(true)).value);
  } finally {
    await app.close({ keepFiles: true });
  }
}

// LUMICRATE_BENCH_CASES picks cases (comma-separated); the 1,000-picture library takes a few
// minutes to write and 1.4 GB of disk, so it runs only when asked for.
const CASES = (process.env.LUMICRATE_BENCH_CASES ?? 'plain,pictures,scroll').split(',');
const MiB = 1024 * 1024;
let big;
if (CASES.includes('plain') || CASES.includes('scroll')) {
  big = await startupFigures('10,000 prompts without pictures', 10_000, 0);
}
if (CASES.includes('pictures')) {
  await editAndSave(await startupFigures('100 prompts with a 1 MiB picture each', 100, MiB));
}
if (CASES.includes('pictures1000')) {
  await editAndSave(await startupFigures('1,000 prompts with a 1 MiB picture each', 1000, MiB));
}
if (CASES.includes('scroll')) await searchAndScroll(big);
