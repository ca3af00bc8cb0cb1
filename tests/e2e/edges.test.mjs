// The window at its edges: the narrowest window, a drag that ends over a dialog's backdrop,
// failures that must look like failures, and import files that hold what storage cannot take.
import assert from 'node:assert/strict';
import { readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';

import { loadLibrary, storePrompts } from './library.mjs';
import {
  byName,
  byText,
  clickName,
  libraryLoaded,
  saveScreenshot,
  settle,
  toastText,
  waitForDialogs,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { waitFor } from './webdriver.mjs';

const at = (day) => `2026-01-${String(day).padStart(2, '0')}T00:00:00.000Z`;
const PROMPTS = [
  { id: 'a', title: 'Lighthouse at dusk', tags: 'sea', createdAt: at(2) },
  { id: 'b', title: 'Harbour', tags: 'sea', createdAt: at(1) },
];

// Every control of the header as the page lays it out: its name and its box.
const HEADER_BOXES = `
  const controls = document.querySelectorAll('header h1, header input, header select, header button');
  // A control the header leaves out at this width is not laid out at all.
  return [...controls].filter((el) => el.getClientRects().length > 0).map((el) => {
    const box = el.getBoundingClientRect();
    return {
      name: el.getAttribute('aria-label') || el.textContent.trim() || el.tagName,
      left: box.left, right: box.right, top: box.top, bottom: box.bottom,
      hit: (() => {
        const under = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        return under === el || el.contains(under);
      })(),
    };
  });`;

function overlaps(a, b) {
  return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
}

describe('the header at every width the window allows', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, PROMPTS), ready: libraryLoaded });

  for (const selecting of [false, true]) {
    for (const width of [860, 1000, 1280]) {
      it(`keeps every control apart and inside at ${width} pixels${selecting ? ' in selection mode' : ''}`, async () => {
        const { session } = app();
        await session.setWindowRect({ width, height: 720 });
        const mode = selecting ? 'Exit selection mode' : 'Select prompts for CSV export';
        if (!(await session.execute(`return !!document.querySelector('[aria-label="${mode}"]');`))) {
          await clickName(session, selecting ? 'Select prompts for CSV export' : 'Exit selection mode');
        }
        const viewport = await waitFor(`a ${width}-pixel window`, async () => {
          const inner = await session.execute('return innerWidth;');
          return inner === width ? inner : null;
        });
        const boxes = await session.execute(HEADER_BOXES);
        assert.ok(boxes.length >= (selecting ? 9 : 8), JSON.stringify(boxes));
        for (const [index, box] of boxes.entries()) {
          assert.ok(box.left >= 0 && box.right <= viewport, `${box.name} leaves the window`);
          assert.ok(box.hit, `${box.name} is covered`);
          for (const other of boxes.slice(index + 1)) {
            assert.ok(!overlaps(box, other), `${box.name} overlaps ${other.name}`);
          }
        }
        await saveScreenshot(session, `header-${width}${selecting ? '-selecting' : ''}`);
      });
    }
  }
});

describe('a drag that ends over the backdrop', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  it('leaves the editor open with what was typed; a click on the backdrop still closes it', async () => {
    const { session } = app();
    await clickName(session, 'Add Prompt');
    await waitForDialogs(session, ['New Prompt']);
    const title = await byName(session, 'Title');
    await session.sendKeys(title, 'Typed work');
    await session.drag(title, { x: 5, y: 5 });
    await settle(session);
    await waitForDialogs(session, ['New Prompt']);
    assert.equal(await session.execute('return arguments[0].value;', [title]), 'Typed work');

    await session.clickAt({ x: 5, y: 5 });
    await waitForDialogs(session, []);
  });
});

describe('failures', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, PROMPTS), ready: libraryLoaded });

  it('look and sound like failures', async () => {
    const { session, dirs } = app();
    const file = path.join(dirs.root, 'not-a-backup.json');
    await writeFile(file, 'this is not JSON');
    await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), file);
    await toastText(session, 'Invalid import file', { failure: true });
    const toast = await session.execute(`
      const region = document.querySelector('[role="alert"][aria-live="assertive"]');
      return {
        icon: region.querySelector('svg').getAttribute('class'),
        status: document.querySelector('[role="status"][aria-live="polite"]').textContent,
      };`);
    assert.match(toast.icon, /circle-alert/);
    assert.equal(toast.status, '');
    await saveScreenshot(session, 'failure-toast');

    await clickName(session, 'Export');
    await toastText(session, 'Data exported');
  });

  it('take in the rest of an import file, leaving out what storage cannot hold and saying so', async () => {
    const { session, dirs } = app();
    let deep = 'bottom';
    for (let level = 0; level < 600; level++) deep = { inner: deep };
    const file = path.join(dirs.root, 'hostile.json');
    await writeFile(
      file,
      JSON.stringify({
        prompts: [
          { id: 'deep', title: 'Deep', extra: deep },
          { id: 'huge', title: 'Huge', notes: 'x'.repeat(3 * 1024 * 1024) },
          { id: 'fine', title: 'Fine' },
        ],
      }),
    );
    await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), file);
    await toastText(
      session,
      'Imported 1 new prompt, 0 folders, 0 templates, 0 style presets; skipped 2 records that ' +
        'can\'t be stored: "Deep" (nested deeper than 512 levels), "Huge" (a text over 1 MiB)',
      { failure: true },
    );
    await byText(session, 'Fine');
    const ids = (await loadLibrary(dirs)).prompts.map((prompt) => prompt.id);
    assert.deepEqual(ids.sort(), ['a', 'b', 'fine']);
  });
});

describe('a daily backup that cannot be written', () => {
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, PROMPTS, { backedUp: false });
      // Downloads is a file: nothing can be written into it.
      await writeFile(dirs.downloads, 'not a folder');
    },
    ready: libraryLoaded,
  });

  it('says it failed, and is written at the next start', async () => {
    const { session, dirs } = app();
    const failure = await toastText(session, undefined, { failure: true, timeoutMs: 15_000 });
    assert.match(failure, /^Couldn't save the daily backup: .+/);
    assert.equal((await loadLibrary(dirs)).preferences.lastBackup, undefined);

    await rm(dirs.downloads);
    const { session: again } = await app.restart();
    await toastText(again, 'Daily backup saved to Downloads', { timeoutMs: 15_000 });
    const names = await readdir(dirs.downloads);
    assert.ok(names.some((name) => /^lumicrate-backup-.*\.json$/.test(name)), names.join());
  });
});

