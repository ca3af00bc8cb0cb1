// One application per library: a second start raises the first window and ends (handed over on
// the session bus); without a session bus it says so in a message box instead of opening the
// library a second time. lumicrate-cmd still works beside the application, with a warning when
// it changes the library.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { promisify } from 'node:util';

import { startBus } from './desktop.mjs';
import { loadLibrary, storePrompts } from './library.mjs';
import { addPrompt, cardTitles, libraryLoaded } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { appBinary, waitFor } from './webdriver.mjs';

const run = promisify(execFile);

/** Starts the application a second time, as a person would, on the same folders. */
function startAgain(env) {
  const second = spawn(appBinary(), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  second.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = once(second, 'exit').then(([code]) => code);
  return { process: second, exited, stderr: () => stderr };
}

/** The ids of the visible windows titled like the application's, or of one process. */
async function visibleWindows(env, { pid } = {}) {
  const match = pid === undefined ? ['--name', '^Lumicrate$'] : ['--pid', String(pid)];
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', ...match], { env });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool ends with a failure when it finds nothing
  }
}

const KEPT = [{ id: 'kept', title: 'Kept safe' }];

describe('a second start with a session bus', () => {
  let bus;
  const app = useApp({
    prepare: async (dirs) => {
      bus = await startBus(dirs);
      await storePrompts(dirs, KEPT);
    },
    ready: libraryLoaded,
  });
  after(() => bus?.stop());

  it('raises the first window and ends; the first goes on working', async () => {
    const { session, env, dirs } = app();
    const second = startAgain(env);
    assert.equal(await second.exited, 0, second.stderr());
    assert.equal((await visibleWindows(env)).length, 1);

    assert.deepEqual(await cardTitles(session), ['Kept safe']);
    assert.equal(await addPrompt(session, 'Added after'), 'Prompt added');
    const titles = (await loadLibrary(dirs)).prompts.map((prompt) => prompt.title);
    assert.deepEqual(titles.sort(), ['Added after', 'Kept safe']);
  });
});

describe('a second start without a session bus', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, KEPT), ready: libraryLoaded });

  it('says that Lumicrate is already running and opens no second library', async () => {
    const { session, env, dirs } = app();
    const second = startAgain(env);
    try {
      await waitFor('the message', () => second.stderr().includes('Lumicrate is already running.'));
      const boxes = await waitFor('the message box', async () => {
        const windows = await visibleWindows(env, { pid: second.process.pid });
        return windows.length > 0 ? windows : null;
      });
      assert.equal(boxes.length, 1);
    } finally {
      second.process.kill();
    }
    await second.exited;

    assert.equal(await addPrompt(session, 'Added after'), 'Prompt added');
    const titles = (await loadLibrary(dirs)).prompts.map((prompt) => prompt.title);
    assert.deepEqual(titles.sort(), ['Added after', 'Kept safe']);
  });

  it('lets lumicrate-cmd change the library, with a warning', async () => {
    const { env } = app();
    const tool = path.join(path.dirname(appBinary()), 'lumicrate-cmd');
    const write = await run(tool, ['save_preference', '{"key":"note","value":1}'], { env });
    assert.equal(write.stdout, 'null\n');
    assert.equal(
      write.stderr,
      'lumicrate-cmd: Lumicrate is running on this library; its next save may replace this change.\n',
    );
    const read = await run(tool, ['get_migration_status'], { env });
    assert.equal(read.stderr, '');
  });
});
