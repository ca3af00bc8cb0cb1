// The theme: System, Light or Dark in the sidebar. The page and the window's frame follow the
// choice at once, the choice is stored and the window starts in it; System follows the desktop's
// Settings portal (here a stand-in on the test's own bus) as it changes, without a reload.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, describe, it } from 'node:test';
import { promisify } from 'node:util';

import { COLOR_SCHEME, startBus, startPortal } from './desktop.mjs';
import { loadLibrary, storePrompts } from './library.mjs';
import { byName, clickName, libraryLoaded, saveScreenshot } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS, waitFor } from './webdriver.mjs';

const run = promisify(execFile);

// The page's background in each scheme (--color-page).
const LIGHT_PAGE = 'rgb(248, 247, 244)';
const DARK_PAGE = 'rgb(20, 23, 28)';
const THEME_BUTTON = '[role="group"][aria-label="Theme"] button';

/**
 * How the page looks: the choice marked on its root, its background, and whether the web view
 * tells it that dark is preferred (what the host applies to it).
 */
function look(session) {
  return session.execute(`return {
    theme: document.documentElement.dataset.theme ?? null,
    page: getComputedStyle(document.body).backgroundColor,
    viewPrefersDark: matchMedia('(prefers-color-scheme: dark)').matches,
  };`);
}

function lookOf(session, expected) {
  return waitFor(`the page to look ${JSON.stringify(expected)}`, async () => {
    const seen = await look(session);
    return Object.entries(expected).every(([key, value]) => seen[key] === value) ? seen : null;
  });
}

/** The theme buttons' words and pressed states, in order. */
function themeButtons(session) {
  return session.execute(
    `return [...document.querySelectorAll(arguments[0])].map(
       (button) => [button.textContent, button.getAttribute('aria-pressed')]);`,
    [THEME_BUTTON],
  );
}

const pressed = (choice) =>
  ['System', 'Light', 'Dark'].map((name) => [name, String(name === choice)]);

/** The GTK theme variant each shown window of the application asks its frame in. */
async function frameVariants(env) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Lumicrate$'], {
    env,
  });
  const variants = [];
  for (const id of stdout.split('\n').filter(Boolean)) {
    const { stdout: property } = await run('xprop', ['-id', id, '_GTK_THEME_VARIANT'], { env });
    variants.push(/= "(.*)"/.exec(property)?.[1] ?? null);
  }
  return variants;
}

function frameOf(env, variant) {
  return waitFor(`the window's frame to ask for ${variant ?? 'the default'} variant`, async () => {
    const variants = await frameVariants(env);
    return variants.length === 1 && variants[0] === variant;
  });
}

const storedTheme = async (dirs) => (await loadLibrary(dirs)).preferences.theme;

describe('the theme switch', () => {
  const app = useApp({
    prepare: (dirs) => storePrompts(dirs, [{ id: 'p', title: 'Lighthouse', promptText: 'sea' }]),
    ready: libraryLoaded,
  });

  it('starts in System, which is light on a desktop without a preference', async () => {
    const { session, env } = app();
    assert.deepEqual(await themeButtons(session), pressed('System'));
    assert.deepEqual(await look(session), {
      theme: 'system',
      page: LIGHT_PAGE,
      viewPrefersDark: false,
    });
    await frameOf(env, null);
  });

  it('turns dark at once from the keyboard, stores Dark and starts in it again', async () => {
    const { session, env, dirs } = app();
    const dark = await byName(session, 'Dark', { selector: THEME_BUTTON });
    await session.execute('arguments[0].focus();', [dark]);
    await session.pressKeys(KEYS.enter);
    await lookOf(session, { theme: 'dark', page: DARK_PAGE, viewPrefersDark: true });
    assert.deepEqual(await themeButtons(session), pressed('Dark'));
    await frameOf(env, 'dark');
    await waitFor('Dark to be stored', async () => (await storedTheme(dirs)) === 'dark');
    await saveScreenshot(session, 'theme-dark');

    const { session: again, env: againEnv } = await app.restart();
    // Dark from the page's first paint, before the page has read its library: the window knew.
    const first = await look(again);
    assert.equal(first.page, DARK_PAGE);
    assert.equal(first.viewPrefersDark, true);
    await libraryLoaded(again);
    assert.deepEqual(await themeButtons(again), pressed('Dark'));
    await frameOf(againEnv, 'dark');
  });

  it('turns light with Light, whatever the web view preferred before', async () => {
    const { session, env, dirs } = app();
    await clickName(session, 'Light', { selector: THEME_BUTTON });
    await lookOf(session, { theme: 'light', page: LIGHT_PAGE, viewPrefersDark: false });
    assert.deepEqual(await themeButtons(session), pressed('Light'));
    await frameOf(env, null);
    await waitFor('Light to be stored', async () => (await storedTheme(dirs)) === 'light');
  });
});

describe('System on a desktop with a Settings portal', () => {
  let bus;
  let portal;
  const app = useApp({
    prepare: async (dirs) => {
      bus = await startBus(dirs);
      portal = await startPortal(dirs, COLOR_SCHEME.dark);
    },
    ready: libraryLoaded,
  });
  after(async () => {
    await portal?.stop();
    await bus?.stop();
  });

  it('starts dark where the desktop prefers dark', async () => {
    const { session, env } = app();
    assert.deepEqual(await look(session), {
      theme: 'system',
      page: DARK_PAGE,
      viewPrefersDark: true,
    });
    await frameOf(env, 'dark');
  });

  it('follows each change of the desktop without reloading the page', async () => {
    const { session } = app();
    await session.execute('window.sameDocument = true;');
    await portal.set(COLOR_SCHEME.light);
    await lookOf(session, { page: LIGHT_PAGE, viewPrefersDark: false });
    await portal.set(COLOR_SCHEME.dark);
    await lookOf(session, { page: DARK_PAGE, viewPrefersDark: true });
    // No preference: the GTK theme (Adwaita, light) decides.
    await portal.set(COLOR_SCHEME.noPreference);
    await lookOf(session, { page: LIGHT_PAGE, viewPrefersDark: false });
    assert.equal(await session.execute('return window.sameDocument === true;'), true);
  });

  it('holds a fixed choice against the desktop, and follows the desktop again under System', async () => {
    const { session, env } = app();
    await portal.set(COLOR_SCHEME.dark);
    await lookOf(session, { page: DARK_PAGE });
    await clickName(session, 'Light', { selector: THEME_BUTTON });
    await lookOf(session, { theme: 'light', page: LIGHT_PAGE, viewPrefersDark: false });
    await frameOf(env, null);

    await portal.set(COLOR_SCHEME.light);
    await clickName(session, 'Dark', { selector: THEME_BUTTON });
    await lookOf(session, { theme: 'dark', page: DARK_PAGE, viewPrefersDark: true });

    await clickName(session, 'System', { selector: THEME_BUTTON });
    await lookOf(session, { theme: 'system', page: LIGHT_PAGE, viewPrefersDark: false });
    await portal.set(COLOR_SCHEME.dark);
    await lookOf(session, { page: DARK_PAGE, viewPrefersDark: true });
  });
});

describe('System on a desktop whose portal has Read alone', () => {
  let bus;
  let portal;
  const app = useApp({
    prepare: async (dirs) => {
      bus = await startBus(dirs);
      portal = await startPortal(dirs, COLOR_SCHEME.dark, { older: true });
    },
    ready: libraryLoaded,
  });
  after(async () => {
    await portal?.stop();
    await bus?.stop();
  });

  it('reads the preference with Read and follows its changes', async () => {
    const { session } = app();
    assert.deepEqual(await look(session), {
      theme: 'system',
      page: DARK_PAGE,
      viewPrefersDark: true,
    });
    await portal.set(COLOR_SCHEME.light);
    await lookOf(session, { page: LIGHT_PAGE, viewPrefersDark: false });
  });
});
