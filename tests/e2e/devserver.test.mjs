// Where the page comes from: a release build shows its embedded page and nothing else, however
// it is asked to; a development build shows the UI's development server with the command channel,
// the library, its pictures and downloads working as in a release build.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdir } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { storePrompts } from './library.mjs';
import { dataUrl, gradientPng } from './pictures.mjs';
import { byText, clickName, saveScreenshot, toastText } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { APP_ORIGIN, START_PAGE, freePort, repoRoot, waitFor } from './webdriver.mjs';

const PROMPT = {
  id: 'p1',
  title: 'Lighthouse at dusk',
  promptText: 'a lighthouse at dusk',
  createdAt: '2026-10-01T10:00:00.000Z',
  image: dataUrl(gradientPng(96, 96, '#1e3a8a', '#f59e0b')),
};

const PAGE = `return {
  href: location.href,
  bridge: typeof window.lumicrate?.invoke === 'function',
};`;

/** Whether the page's first card shows a decoded picture. */
const CARD_PICTURE = `const img = document.querySelector('main img');
  return img && img.complete && img.naturalWidth > 0 ? img.getAttribute('src') : null;`;

describe('a release build', () => {
  // A page that counts its visitors: a refused navigation never reaches it.
  let visits = 0;
  let server;
  let origin;
  before(async () => {
    server = createServer((_, response) => {
      visits += 1;
      response.end('<!doctype html><title>elsewhere</title>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://localhost:${server.address().port}`;
  });
  after(() => {
    // The view may have opened a connection ahead of the refused navigation.
    server.closeAllConnections();
    return new Promise((resolve) => server.close(resolve));
  });

  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  it('stays on its embedded page when sent to the development origin or any other', async () => {
    const { session } = app();
    // A refused navigation never loads: the driver gives up waiting after this long.
    await session.setTimeouts({ pageLoad: 3_000 });
    for (const target of ['http://localhost:5173/', `${origin}/`]) {
      await session.navigate(target).catch(() => {});
      const page = await session.execute(PAGE);
      assert.equal(page.href, START_PAGE, target);
      assert.equal(page.bridge, true);
    }
    assert.equal(visits, 0);
    await byText(session, 'No prompts yet');
  });
});

describe('a development build', () => {
  let vite;
  let origin;
  let log = '';
  before(async () => {
    const port = await freePort();
    origin = `http://localhost:${port}`;
    vite = spawn(
      process.execPath,
      [path.join('node_modules', 'vite', 'bin', 'vite.js'), '--port', String(port), '--strictPort'],
      { cwd: path.join(repoRoot, 'ui'), stdio: ['ignore', 'pipe', 'pipe'] },
    );
    vite.stdout.on('data', (chunk) => (log += chunk));
    vite.stderr.on('data', (chunk) => (log += chunk));
    await waitFor(
      'the development server',
      async () => {
        if (vite.exitCode !== null) throw new Error(`the development server stopped:\n${log}`);
        return (await fetch(`${origin}/`).catch(() => null))?.ok;
      },
      { timeoutMs: 30_000 },
    );
  });
  after(() => vite?.kill());

  // Read when the application starts, once the server's port is known.
  const app = useApp(() => ({
    prepare: (dirs) => storePrompts(dirs, [PROMPT]),
    env: { LUMICRATE_E2E_DEVELOPMENT_SERVER: origin },
    origin,
    ready: (session) => byText(session, PROMPT.title, { timeoutMs: 30_000 }),
  }));

  it('shows the development server’s page with the library and its pictures from the host', async () => {
    const { session } = app();
    const page = await session.execute(PAGE);
    assert.equal(page.href, `${origin}/`);
    assert.equal(page.bridge, true);
    const picture = await waitFor('the card’s picture', () => session.execute(CARD_PICTURE));
    assert.ok(picture.startsWith(`${APP_ORIGIN}/pictures?id=p1&`), picture);
    await saveScreenshot(session, 'development-build');
  });

  it('writes a download through the host', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Export');
    await toastText(session, 'Data exported');
    const names = await readdir(dirs.downloads);
    assert.equal(names.filter((name) => /^lumicrate-export-.*\.json$/.test(name)).length, 1);
  });
});
