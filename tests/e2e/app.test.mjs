// End-to-end checks of the running application, driven through WebKitWebDriver. Each group
// starts its own app with private, empty home and XDG folders, so no group sees another's files.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { readFile, readdir, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { libraryLoaded } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { WebDriverError, waitFor } from './webdriver.mjs';

// Xvfb's screen for the run (see run.sh).
const SCREEN = { width: 1920, height: 1080 };
const INITIAL = { width: 1280, height: 840 };
const MINIMUM = { width: 860, height: 600 };

function assertNear(actual, expected, tolerance, label) {
  assert.ok(
    Math.abs(actual - expected) <= tolerance,
    `${label}: expected ${expected} (±${tolerance}), got ${actual}`,
  );
}

describe('main window', () => {
  const app = useApp();

  it('opens at 1280 x 840, centred on the screen', async () => {
    const { session } = app();
    const rect = await session.getWindowRect();
    assert.equal(rect.width, INITIAL.width);
    assert.equal(rect.height, INITIAL.height);
    assertNear(rect.x, (SCREEN.width - INITIAL.width) / 2, 1, 'x');
    assertNear(rect.y, (SCREEN.height - INITIAL.height) / 2, 1, 'y');

    // What the page measures must agree: the view fills the window, with no frame around it
    // (the run has no window manager to add one).
    const page = await session.execute(
      'return { inner: [innerWidth, innerHeight], screen: [screen.width, screen.height] };',
    );
    assert.deepEqual(page.screen, [SCREEN.width, SCREEN.height]);
    assert.deepEqual(page.inner, [rect.width, rect.height]);
  });

  it('will not shrink below 860 x 600', async () => {
    const { session } = app();
    const answer = await session.setWindowRect({ width: 500, height: 400 });
    const rect = await session.getWindowRect();
    assert.deepEqual({ width: answer.width, height: answer.height }, { width: rect.width, height: rect.height });
    assert.ok(rect.width >= MINIMUM.width, `width ${rect.width} is below ${MINIMUM.width}`);
    assert.ok(rect.height >= MINIMUM.height, `height ${rect.height} is below ${MINIMUM.height}`);
    // It did shrink as far as it may: the request was honoured up to the limit.
    assert.ok(rect.width < INITIAL.width && rect.height < INITIAL.height, JSON.stringify(rect));
  });

  it('can be resized freely above the minimum', async () => {
    const { session } = app();
    await session.setWindowRect({ width: 1000, height: 700 });
    const rect = await session.getWindowRect();
    assert.equal(rect.width, 1000);
    assert.equal(rect.height, 700);
    const inner = await waitFor('the page to see the new size', async () => {
      const size = await session.execute('return [innerWidth, innerHeight];');
      return size[0] === 1000 && size[1] === 700 ? size : null;
    });
    assert.deepEqual(inner, [1000, 700]);
  });
});

describe('content policy', () => {
  const app = useApp();

  // Collects the page's policy violation reports while `body` runs, then gives them and the
  // globals named in `globals` back.
  async function watchViolations(session, body, globals) {
    const outcome = await session.evalAsync(
      `
      const reports = [];
      const listen = (event) => reports.push({
        violatedDirective: event.violatedDirective,
        effectiveDirective: event.effectiveDirective,
        blockedURI: event.blockedURI,
        disposition: event.disposition,
      });
      document.addEventListener('securitypolicyviolation', listen);
      try {
        const result = await (async () => { ${body} })();
        // Reports are queued as a task; give them a moment to arrive.
        for (let i = 0; i < 50 && reports.length === 0; i++) {
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        const seen = {};
        for (const name of arguments[0]) seen[name] = window[name] === undefined ? null : window[name];
        return { result: result === undefined ? null : result, reports, globals: seen };
      } finally {
        document.removeEventListener('securitypolicyviolation', listen);
      }`,
      [globals],
    );
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    return outcome.value;
  }

  it('blocks an inline script added to the page and reports it', async () => {
    const { session } = app();
    const seen = await watchViolations(
      session,
      `const element = document.createElement('script');
       element.textContent = 'window.__lumicrateInlineRan = true;';
       document.head.appendChild(element);`,
      ['__lumicrateInlineRan'],
    );
    assert.equal(seen.globals.__lumicrateInlineRan, null, 'the inline script ran');
    const report = seen.reports.find((r) => r.blockedURI === 'inline');
    assert.ok(report, `no violation report for the inline script: ${JSON.stringify(seen.reports)}`);
    assert.match(report.violatedDirective, /^script-src(-elem)?$/);
    assert.match(report.effectiveDirective, /^script-src(-elem)?$/);
    assert.equal(report.disposition, 'enforce');
  });

  it('the same assignment run by the page itself does take effect', async () => {
    // Guards the check above: the global it watches can be set from page context.
    const { session } = app();
    const seen = await watchViolations(
      session,
      'window.__lumicrateDirectRan = true;',
      ['__lumicrateDirectRan'],
    );
    assert.equal(seen.globals.__lumicrateDirectRan, true);
    assert.deepEqual(seen.reports, []);
  });

  it('refuses eval and new Function', async () => {
    const { session } = app();
    const seen = await watchViolations(
      session,
      `const tries = {};
       for (const [name, run] of [
         ['eval', () => eval('window.__lumicrateEvalRan = true; 1')],
         ['Function', () => new Function('window.__lumicrateFunctionRan = true; return 1')()],
       ]) {
         try { tries[name] = { value: run() }; } catch (error) { tries[name] = { error: error.name }; }
       }
       return tries;`,
      ['__lumicrateEvalRan', '__lumicrateFunctionRan'],
    );
    assert.deepEqual(seen.result, { eval: { error: 'EvalError' }, Function: { error: 'EvalError' } });
    assert.deepEqual(seen.globals, { __lumicrateEvalRan: null, __lumicrateFunctionRan: null });
    const report = seen.reports.find((r) => r.blockedURI === 'eval');
    assert.ok(report, `no violation report for eval: ${JSON.stringify(seen.reports)}`);
    assert.equal(report.effectiveDirective, 'script-src');
  });

  it('refuses a script loaded from a blob: URL the page made', async () => {
    const { session } = app();
    const seen = await watchViolations(
      session,
      `const url = URL.createObjectURL(new Blob(['window.__lumicrateBlobRan = true;'], { type: 'text/javascript' }));
       const element = document.createElement('script');
       element.src = url;
       const settled = new Promise((resolve) => {
         element.onload = () => resolve('loaded');
         element.onerror = () => resolve('error');
       });
       document.head.appendChild(element);
       return await settled;`,
      ['__lumicrateBlobRan'],
    );
    // blob: is not 'self' for scripts, so code the page assembles at run time cannot run.
    assert.equal(seen.result, 'error');
    assert.equal(seen.globals.__lumicrateBlobRan, null);
    const report = seen.reports.find((r) => r.blockedURI.startsWith('blob'));
    assert.ok(report, `no violation report for the blob script: ${JSON.stringify(seen.reports)}`);
    assert.match(report.effectiveDirective, /^script-src(-elem)?$/);
  });
});

describe('navigation', () => {
  const app = useApp();
  // A page that would load if the app let itself be navigated away (loopback only).
  let server;
  let elsewhere;
  before(async () => {
    server = createServer((request, response) => response.end('<p>elsewhere</p>'));
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    elsewhere = `http://127.0.0.1:${server.address().port}/elsewhere`;
  });
  after(() => new Promise((resolve) => server.close(resolve)));

  it('stays on its own origin and opens no other window', async () => {
    const { session } = app();
    const opened = await session.execute(
      `const other = window.open(arguments[0]);
       location.href = arguments[0];
       return other === null;`,
      [elsewhere],
    );
    assert.equal(opened, true, 'window.open gave a window');
    // Give a refused navigation time to have happened, had it not been refused.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await session.currentUrl(), 'app://localhost/index.html');
    assert.equal(await session.execute('return typeof window.lumicrate.invoke;'), 'function');
  });
});

describe('command bridge', () => {
  const app = useApp({ ready: libraryLoaded });
  const EMPTY_LIBRARY_KEYS = ['prompts', 'folders', 'templates', 'stylePresets', 'preferences', 'histories'];

  it('load_app_data resolves to an empty library', async () => {
    const { session } = app();
    const outcome = await session.invoke('load_app_data', {});
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    // The first start took over the empty browser store, which only marks it as taken over.
    assert.deepEqual(outcome.value, {
      prompts: [],
      folders: [],
      templates: [],
      stylePresets: [],
      preferences: {},
      histories: {},
    });
  });

  it('load_app_data keeps its members in the order the command writes them', async () => {
    const { session } = app();
    const outcome = await session.invoke('load_app_data', {});
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    // The JSON text was made by the page from the object it received.
    assert.deepEqual(Object.keys(outcome.value), EMPTY_LIBRARY_KEYS);
  });

  it('a saved record comes back with its members in stored (ascending) order', async () => {
    // The host hands results over as JSON text; a reply built as a JS object was seen to arrive
    // with its members shuffled, at every level.
    const { session } = app();
    const saved = await session.invoke('save_prompts', {
      prompts: [{ title: 'Dusk', id: 'p1', zeta: { b: 1, a: 2 }, alpha: [3, 1] }],
    });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    const outcome = await session.invoke('load_app_data', {});
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.deepEqual(Object.keys(outcome.value), EMPTY_LIBRARY_KEYS);
    const [prompt] = outcome.value.prompts;
    assert.deepEqual(Object.keys(prompt), ['alpha', 'id', 'title', 'zeta']);
    assert.deepEqual(Object.keys(prompt.zeta), ['a', 'b']);
    assert.deepEqual(prompt.alpha, [3, 1]);
  });

  it('a missing argument rejects with the plain message string', async () => {
    const { session } = app();
    const outcome = await session.invoke('save_prompts', {});
    assert.deepEqual(outcome, {
      ok: false,
      type: 'string',
      isError: false,
      reason: 'invalid args `prompts` for command `save_prompts`: command save_prompts missing required key prompts',
    });
  });

  it('an argument of the wrong type is refused the same way', async () => {
    const { session } = app();
    const outcome = await session.invoke('save_prompts', { prompts: 'not a list' });
    assert.equal(outcome.ok, false);
    assert.equal(outcome.type, 'string');
    assert.match(outcome.reason, /^invalid args `prompts` for command `save_prompts`: /);
  });

  it('an unknown command is refused with a string naming it', async () => {
    const { session } = app();
    const outcome = await session.invoke('no_such_command', {});
    assert.equal(outcome.ok, false, JSON.stringify(outcome));
    assert.equal(outcome.type, 'string');
    assert.match(outcome.reason, /no_such_command/);
  });
});

describe('library files', () => {
  const app = useApp();

  /** The library folder's files with their sizes and contents' hashes. */
  async function snapshot(dir) {
    const entries = [];
    for (const name of (await readdir(dir, { recursive: true })).sort()) {
      const file = path.join(dir, name);
      const info = await stat(file);
      entries.push([name, info.isFile() ? createHash('sha256').update(await readFile(file)).digest('hex') : 'dir']);
    }
    return entries;
  }

  it('the first start creates the library, having taken over the empty browser store', async () => {
    const { dirs, session } = app();
    // The window's start-up load is the first command; it has run once the grid says so.
    await waitFor('the empty library', () =>
      session.execute(`return document.body.textContent.includes('No prompts yet');`),
    );
    const database = await stat(path.join(dirs.library, 'quillbin.sqlite'));
    assert.ok(database.isFile());
    const assets = await stat(path.join(dirs.library, 'assets'));
    assert.ok(assets.isDirectory());
    const outcome = await session.invoke('get_migration_status', {});
    assert.deepEqual(outcome, { ok: true, value: { indexeddbMigrated: true } });
    // Besides the library, only the web view's own folder lives under the data home.
    assert.deepEqual((await readdir(dirs.data)).sort(), ['com.quillbin.desktop', 'lumicrate']);
  });

  it('a refused command leaves the disk untouched', async () => {
    const { dirs, session } = app();
    const before = await snapshot(dirs.library);
    const outcome = await session.invoke('save_prompts', {});
    assert.equal(outcome.ok, false);
    assert.deepEqual(await snapshot(dirs.library), before);
  });
});

describe('downloads', () => {
  const app = useApp();
  const CONTENT = JSON.stringify({ exportedBy: 'lumicrate e2e', prompts: [{ title: 'ünïcode ✓' }] }, null, 2);

  // Saves `text` as `name` the way the UI exports a file: a blob URL on an <a download>.
  async function downloadFromPage(session, name, text) {
    await session.execute(
      `const [name, text] = arguments;
       const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
       const link = document.createElement('a');
       link.href = url;
       link.download = name;
       document.body.appendChild(link);
       link.click();
       link.remove();
       // The download reads the blob after this script returns; release it much later.
       setTimeout(() => URL.revokeObjectURL(url), 60000);`,
      [name, text],
    );
  }

  // Waits for a finished file with exactly `expected` (WebKit writes to a temporary name first,
  // but a partial read is still possible, so the content is polled too).
  async function waitForFile(file, expected) {
    await waitFor(
      `${file} to hold the downloaded text`,
      async () => existsSync(file) && (await readFile(file, 'utf8')) === expected,
      { timeoutMs: 15_000 },
    );
  }

  it('saves a page-made file into ~/Downloads', async () => {
    const { dirs, session } = app();
    await downloadFromPage(session, 'lumicrate-e2e.json', CONTENT);
    const file = path.join(dirs.downloads, 'lumicrate-e2e.json');
    await waitForFile(file, CONTENT);
    assert.equal(await readFile(file, 'utf8'), CONTENT);
    // The page stays where it was: the download is no navigation.
    assert.equal(await session.currentUrl(), 'app://localhost/index.html');
  });

  it('a second download of the same name does not overwrite the first', async () => {
    const { dirs, session } = app();
    const first = path.join(dirs.downloads, 'lumicrate-e2e.json');
    assert.equal(await readFile(first, 'utf8'), CONTENT, 'the first download is missing');
    await downloadFromPage(session, 'lumicrate-e2e.json', CONTENT);
    const second = path.join(dirs.downloads, 'lumicrate-e2e (1).json');
    await waitForFile(second, CONTENT);
    assert.equal(await readFile(first, 'utf8'), CONTENT);
    const names = (await readdir(dirs.downloads)).filter((name) => !name.startsWith('.'));
    assert.deepEqual(names.sort(), ['lumicrate-e2e (1).json', 'lumicrate-e2e.json']);
  });
});

describe('dialogs', () => {
  const app = useApp();

  // Opens confirm(message) from a timer, so that the script returns before the dialog blocks
  // the page, and keeps the answer in a global for the test to read afterwards.
  async function openConfirm(session, message) {
    await session.execute(
      `window.__lumicrateConfirm = 'pending';
       setTimeout(() => { window.__lumicrateConfirm = confirm(arguments[0]); }, 50);`,
      [message],
    );
  }

  // Any other command while the dialog is open would make the driver dismiss it; only the
  // alert endpoint is polled until the dialog is there.
  async function waitForDialogText(session) {
    return waitFor('the confirm dialog', async () => {
      try {
        return await session.alertText();
      } catch (error) {
        if (error instanceof WebDriverError && error.code === 'no such alert') return null;
        throw error;
      }
    });
  }

  async function pageAnswer(session) {
    return waitFor('the page to receive the answer', async () => {
      const answer = await session.execute('return window.__lumicrateConfirm;');
      return answer === 'pending' ? null : { answer };
    });
  }

  it('confirm shows a real dialog, and accepting it answers true', async () => {
    const { session } = app();
    await openConfirm(session, 'Delete?');
    assert.equal(await waitForDialogText(session), 'Delete?');
    await session.acceptAlert();
    assert.deepEqual(await pageAnswer(session), { answer: true });
  });

  it('dismissing the dialog answers false', async () => {
    const { session } = app();
    await openConfirm(session, 'Delete this folder?');
    assert.equal(await waitForDialogText(session), 'Delete this folder?');
    await session.dismissAlert();
    assert.deepEqual(await pageAnswer(session), { answer: false });
  });

  it('with no dialog open there is no alert to read', async () => {
    const { session } = app();
    await assert.rejects(session.alertText(), (error) => {
      assert.ok(error instanceof WebDriverError);
      assert.equal(error.code, 'no such alert');
      return true;
    });
  });
});
