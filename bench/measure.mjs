// What the benchmarks that drive the real application share: the application's processes and
// their memory, one application per measurement, and the moments the window shows things.
import { readFileSync, readdirSync } from 'node:fs';

import { markMigrated, storageCommand } from '../tests/e2e/library.mjs';
import { launchApp, makeDirs, waitFor } from '../tests/e2e/webdriver.mjs';

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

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
  const residentKb = Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  return { pid, name, peakMb: peakKb / 1024, residentMb: residentKb / 1024, startTicks };
}

/** The application's own processes (not the driver), as they are now. */
export function appProcesses(app) {
  return descendants(app.driver.pid)
    .map((pid) => {
      try {
        return processInfo(pid);
      } catch {
        return undefined; // gone meanwhile
      }
    })
    .filter((info) => info !== undefined && !info.name.startsWith('WebKitWebDriv'));
}

/**
 * Samples the resident memory of all the application's processes every 50 ms while `work`
 * runs: what they held before, and the most they held together.
 */
export async function memoryDuring(app, work) {
  const total = () => appProcesses(app).reduce((sum, info) => sum + info.residentMb, 0);
  const before = total();
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, total())), 50);
  try {
    const result = await work();
    return { result, beforeMb: before, peakMb: Math.max(peak, total()) };
  } finally {
    clearInterval(sampler);
  }
}

/** Runs `work` on the application started on the library, and closes the application after. */
export async function withApp(dirs, work, { keepFiles = true, env = {} } = {}) {
  const app = await launchApp({ dirs, env });
  try {
    return await work(app);
  } finally {
    await app.close({ keepFiles });
  }
}

/** Waits until the grid shows cards. */
export function gridShown(session) {
  return waitFor(
    'the grid',
    () => session.execute('return document.querySelectorAll("article").length > 0;'),
    { timeoutMs: 60_000 },
  );
}

/** Polls until the toast says `text`; the page's clock at that moment. */
export function toastSeen(session, text, timeoutMs = 600_000) {
  return waitFor(
    `the toast "${text}"`,
    () =>
      session.execute(
        `const toast = document.querySelector('[role="status"][aria-live="polite"]');
         return toast?.textContent.includes(arguments[0]) ? performance.now() : null;`,
        [text],
      ),
    { timeoutMs, intervalMs: 50 },
  );
}

/** Waits for the empty library, then two seconds more, so the start's own work is over. */
export async function emptyLibrarySettled(session) {
  await waitFor('the empty library', () =>
    session.execute("return document.body.textContent.includes('No prompts yet');"),
  );
  await new Promise((resolve) => setTimeout(resolve, 2000));
}

/**
 * Chooses `file` in the sidebar's Import and waits for its toast: the milliseconds from the
 * choice, and how far all the processes went above what they held before.
 */
export async function timedImport(app, file) {
  const { session } = app;
  const input = await session.execute('return document.querySelector(\'input[type="file"]\');');
  const { result, beforeMb, peakMb } = await memoryDuring(app, async () => {
    const start = await session.execute('return performance.now();');
    await session.sendKeys(input, file);
    return (await toastSeen(session, 'Imported ')) - start;
  });
  return { ms: result, aboveMb: peakMb - beforeMb };
}

/**
 * Folders for a library the application opens as it is: the browser store already taken over,
 * and the daily backup just made, so that no start writes one.
 */
export async function readyLibrary() {
  const dirs = await makeDirs();
  await markMigrated(dirs);
  await storageCommand(dirs, 'save_preference', {
    key: 'lastBackup',
    value: new Date().toISOString(),
  });
  return dirs;
}

/**
 * Runs `action` in the page (the source of an async function that starts a write and gives
 * `{ start, shown }`): from its start to the host's answer to the last storage call (the page's
 * mark), and to the frame that paints the change, in the page's own clock. A failure is its text.
 */
export function timedWrite(session, action) {
  return session.executeAsync(
    `const done = arguments[0];
     const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
     const answered = () => performance.getEntriesByName('lumicrate:storage-answered')[0]?.startTime ?? -1;
     const action = ${action};
     (async () => {
       const { start, shown } = await action();
       // The action's last storage call: an edit shows its end (the editor closes) after it.
       while (answered() < start) await sleep(2);
       while (!shown()) await new Promise((resolve) => requestAnimationFrame(resolve));
       const storedAt = answered();
       const paintedAt = await new Promise((resolve) => requestAnimationFrame(() => {
         const channel = new MessageChannel();
         channel.port1.onmessage = () => resolve(performance.now());
         channel.port2.postMessage(null);
       }));
       done([storedAt - start, paintedAt - start]);
     })().catch((error) => done(String(error)));`,
  );
}

/** In the page: stars or unstars the first card (for timedWrite). */
export const STAR_FIRST_CARD = `async () => {
  const button = document.querySelector('article [aria-pressed]');
  const was = button.getAttribute('aria-pressed');
  const start = performance.now();
  button.click();
  return { start, shown: () => document.querySelector('article [aria-pressed]').getAttribute('aria-pressed') !== was };
}`;

/**
 * Times every keystroke into the element the selector finds, from its input event: `script` to the
 * end of its task (a message posted during the event runs right after it) and `painted` to the
 * frame that shows it (a message posted from the next animation frame). The samples gather in
 * `window.keystrokes`, which the caller empties and reads; resolves to the element.
 */
export async function recordKeystrokes(session, selector) {
  await session.execute(
    `window.keystrokes = [];
     document.querySelector(arguments[0]).addEventListener('input', (event) => {
       const sample = { start: event.timeStamp };
       window.keystrokes.push(sample);
       const ended = new MessageChannel();
       ended.port1.onmessage = () => (sample.script = performance.now() - sample.start);
       ended.port2.postMessage(null);
       requestAnimationFrame(() => {
         const painted = new MessageChannel();
         painted.port1.onmessage = () => (sample.painted = performance.now() - sample.start);
         painted.port2.postMessage(null);
       });
     }, true);`,
    [selector],
  );
  return session.execute('return document.querySelector(arguments[0]);', [selector]);
}
