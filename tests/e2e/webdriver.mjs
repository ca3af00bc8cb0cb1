// A small W3C WebDriver client for driving the automation build of the app through
// WebKitWebDriver, plus the start-up/teardown around it. Node's own fetch only: the end-to-end
// run must work offline and without package installs.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');

export const APP_ORIGIN = 'app://localhost';
export const START_PAGE = `${APP_ORIGIN}/index.html`;

const DRIVER = process.env.LUMICRATE_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

export function appBinary() {
  const buildDir = path.resolve(repoRoot, process.env.LUMICRATE_BUILD_DIR ?? 'build');
  return path.join(buildDir, 'lumicrate-automation');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a truthy value; throws with `what` once `timeoutMs` passes. */
export async function waitFor(what, probe, { timeoutMs = 10_000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const cause = lastError ? ` (last error: ${lastError.message ?? lastError})` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${cause}`);
    }
    await sleep(intervalMs);
  }
}

/** An error answer from the driver, carrying the W3C error code (e.g. "no such alert"). */
export class WebDriverError extends Error {
  constructor(status, code, message) {
    super(`${code}: ${message}`);
    this.status = status;
    this.code = code;
  }
}

async function request(base, method, route, body) {
  const response = await fetch(`${base}${route}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let payload;
  try {
    payload = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError(response.status, 'unparsable response', text.slice(0, 500));
  }
  const value = payload.value;
  // Errors come with a 4xx/5xx status; a page result may itself hold an `error` member.
  if (!response.ok) {
    throw new WebDriverError(
      response.status,
      value?.error ?? 'unknown error',
      value?.message ?? text,
    );
  }
  return value;
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(base, capabilities) {
    const value = await request(base, 'POST', '/session', { capabilities });
    return new Session(base, value.sessionId, value.capabilities);
  }

  #call(method, route, body) {
    return request(this.base, method, `/session/${this.id}${route}`, body);
  }

  delete() {
    return request(this.base, 'DELETE', `/session/${this.id}`);
  }

  navigate(url) {
    return this.#call('POST', '/url', { url });
  }

  currentUrl() {
    return this.#call('GET', '/url');
  }

  /** Runs `script` (a function body) in the page; `arguments` holds `args`. */
  execute(script, args = []) {
    return this.#call('POST', '/execute/sync', { script, args });
  }

  /** Like execute, but the body must call the last entry of `arguments` with its result. */
  executeAsync(script, args = []) {
    return this.#call('POST', '/execute/async', { script, args });
  }

  setTimeouts(timeouts) {
    return this.#call('POST', '/timeouts', timeouts);
  }

  getWindowRect() {
    return this.#call('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.#call('POST', '/window/rect', rect);
  }

  /** PNG bytes of the view. */
  async screenshot() {
    return Buffer.from(await this.#call('GET', '/screenshot'), 'base64');
  }

  /** Clicks an element (a reference returned by execute) as a person would. */
  click(element) {
    return this.#call('POST', `/element/${elementId(element)}/click`, {});
  }

  /** Types into an element; for a file input, the text is the file's path. */
  sendKeys(element, text) {
    return this.#call('POST', `/element/${elementId(element)}/value`, { text });
  }

  clear(element) {
    return this.#call('POST', `/element/${elementId(element)}/clear`, {});
  }

  /** Presses keys at the focused element; each entry is a key value (see KEYS). */
  async pressKeys(...keys) {
    const actions = [];
    for (const key of keys) {
      const chord = Array.isArray(key) ? key : [key];
      for (const value of chord) actions.push({ type: 'keyDown', value });
      for (const value of [...chord].reverse()) actions.push({ type: 'keyUp', value });
    }
    await this.#call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.#call('DELETE', '/actions');
  }

  /**
   * Presses the mouse button on `element`, moves to the viewport point `to` ({x, y}) and releases
   * it there, as a person selecting text and dragging out of a field does.
   */
  drag(element, to) {
    return this.#pointer([
      { type: 'pointerMove', origin: element, x: 0, y: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerMove', origin: 'viewport', x: to.x, y: to.y, duration: 150 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  /** Clicks the mouse at a viewport point ({x, y}), whatever lies there. */
  clickAt(point) {
    return this.#pointer([
      { type: 'pointerMove', origin: 'viewport', x: point.x, y: point.y },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  async #pointer(actions) {
    await this.#call('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
    await this.#call('DELETE', '/actions');
  }

  alertText() {
    return this.#call('GET', '/alert/text');
  }

  acceptAlert() {
    return this.#call('POST', '/alert/accept', {});
  }

  dismissAlert() {
    return this.#call('POST', '/alert/dismiss', {});
  }

  /**
   * Awaits a promise built by `body` (an async function body, `arguments` as in execute) and
   * returns {ok: true, value} or {ok: false, type, isError, reason}, keeping a rejection's raw
   * value and its type so that callers can check what the page really received. The outcome
   * travels as JSON text made by the page: the driver's own serialisation of objects does not
   * keep member order.
   */
  async evalAsync(body, args = []) {
    const script = `
      const done = arguments[arguments.length - 1];
      const run = async function () { ${body} };
      const send = (outcome) => {
        try {
          done(JSON.stringify(outcome));
        } catch (error) {
          done(JSON.stringify({ ok: false, type: 'unserialisable', reason: String(error) }));
        }
      };
      run.apply(null, Array.prototype.slice.call(arguments, 0, -1)).then(
        (value) => send({ ok: true, value: value === undefined ? null : value }),
        (error) => send({
          ok: false,
          type: typeof error,
          isError: error instanceof Error,
          reason: error instanceof Error ? String(error.message) : error,
        }));`;
    const text = await this.executeAsync(script, args);
    if (typeof text !== 'string') throw new Error(`page returned no JSON outcome: ${text}`);
    return JSON.parse(text);
  }

  /** Runs a command through the page's bridge, exactly as the UI would. */
  invoke(name, args) {
    return this.evalAsync('return await window.lumicrate.invoke(arguments[0], arguments[1]);', [
      name,
      args,
    ]);
  }
}

/** The W3C name of an element reference's id member. */
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

function elementId(element) {
  const id = element?.[ELEMENT_KEY];
  if (typeof id !== 'string')
    throw new Error(`not an element reference: ${JSON.stringify(element)}`);
  return id;
}

/** Key values for pressKeys. */
export const KEYS = {
  control: '\uE009',
  escape: '\uE00C',
  enter: '\uE007',
  tab: '\uE004',
  shift: '\uE008',
  backspace: '\uE003',
  up: '\uE013',
  down: '\uE015',
};

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Starts a driver with a private home and XDG folders, opens a session on the app and waits
 * until its page is ready to take commands. Every call gets an empty data directory, which
 * `prepare(dirs)` may fill before the app starts. `env` adds variables for the app, and `origin`
 * is where its page comes from (a development build's differs). `app.restart()` closes the
 * application and starts it again on the same folders.
 */
export async function launchApp({
  prepare,
  dirs: given,
  env: extra = {},
  origin = APP_ORIGIN,
} = {}) {
  const dirs = given ?? (await makeDirs());
  // Lets a caller lay out a library (or anything else) before the app starts.
  if (prepare) await prepare(dirs);

  const env = {
    ...process.env,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    // The test's own session bus, if it starts one there: otherwise there is none, and no start
    // can hand over to an application of another test.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dirs.runtime, 'bus')}`,
    ...extra,
  };
  // A user-dirs file from the caller's session must not send downloads elsewhere; the fresh
  // config folder has none, so the app falls back to $HOME/Downloads.
  delete env.XDG_DOWNLOAD_DIR;

  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let log = '';
  const driver = spawn(DRIVER, [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  driver.stdout.on('data', (chunk) => (log += chunk));
  driver.stderr.on('data', (chunk) => (log += chunk));
  const exited = new Promise((resolve) => driver.once('exit', resolve));

  const app = { dirs, env, driver, base, session: null, log: () => log };
  app.close = (options) => shutDown(app, exited, options);
  app.restart = async () => {
    await shutDown(app, exited, { keepFiles: true });
    return launchApp({ dirs, env: extra, origin });
  };
  try {
    await waitFor('WebKitWebDriver to be ready', async () => {
      if (driver.exitCode !== null) throw new Error(`driver exited: ${log}`);
      const status = await request(base, 'GET', '/status');
      return status?.ready === true;
    });
    app.session = await Session.create(base, {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: appBinary(), args: [] },
      },
    });
    await waitForPage(app.session, origin);
  } catch (error) {
    await app.close();
    error.message += `\n--- driver output ---\n${log}`;
    throw error;
  }
  return app;
}

const PAGE_READY = `return {
  href: location.href,
  state: document.readyState,
  bridge: typeof window.lumicrate === 'object' && typeof window.lumicrate.invoke === 'function',
};`;

async function waitForPage(session, origin) {
  const ready = (probe) =>
    probe.href.startsWith(`${origin}/`) && probe.state === 'complete' && probe.bridge;
  const first = await waitFor('the view to report its page', () => session.execute(PAGE_READY), {
    timeoutMs: 15_000,
  });
  if (!ready(first)) {
    if (origin === APP_ORIGIN && !first.href.startsWith(`${APP_ORIGIN}/`)) {
      await session.navigate(START_PAGE);
    }
    await waitFor(
      'the app page to load with its command bridge',
      async () => ready(await session.execute(PAGE_READY)),
      { timeoutMs: 15_000 },
    );
  }
}

/** Private home and XDG folders for one application, empty. */
export async function makeDirs() {
  const root = await mkdtemp(path.join(tmpdir(), 'lumicrate-e2e-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    data: path.join(root, 'data'),
    config: path.join(root, 'config'),
    cache: path.join(root, 'cache'),
    runtime: path.join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true, mode: 0o700 });
  dirs.library = path.join(dirs.data, 'com.quillbin.desktop');
  dirs.downloads = path.join(dirs.home, 'Downloads');
  return dirs;
}

async function shutDown(app, exited, { keepFiles = false } = {}) {
  if (app.session) {
    try {
      await app.session.delete();
    } catch {
      // The app may already be gone; the driver is stopped below either way.
    }
    app.session = null;
  }
  if (app.driver.exitCode === null && app.driver.signalCode === null) {
    try {
      // Its own process group: the driver and the app it started, nothing else.
      process.kill(-app.driver.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    const stopped = await Promise.race([exited.then(() => true), sleep(5_000).then(() => false)]);
    if (!stopped) {
      try {
        process.kill(-app.driver.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      await exited;
    }
  }
  if (!keepFiles) {
    await rm(app.dirs.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}
