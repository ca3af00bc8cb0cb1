// The desktop around the application in a test: a session bus of the test's own, at the address
// launchApp gives the application, and on it a stand-in for the Settings portal whose
// color-scheme the test sets (build/lumicrate-fake-portal).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';

import { appBinary } from './webdriver.mjs';

const busAddress = (dirs) => `unix:path=${path.join(dirs.runtime, 'bus')}`;

/** A session bus at the address the test's applications are given. */
export async function startBus(dirs) {
  const daemon = spawn(
    'dbus-daemon',
    ['--session', `--address=${busAddress(dirs)}`, '--nofork', '--print-address'],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  await once(daemon.stdout, 'data');
  return {
    async stop() {
      daemon.kill();
      if (daemon.exitCode === null) await once(daemon, 'exit');
    },
  };
}

/** The desktop's preference as the portal's color-scheme states it. */
export const COLOR_SCHEME = { noPreference: 0, dark: 1, light: 2 };

/**
 * Serves the Settings portal on the test's bus (started first), its color-scheme at `value`;
 * `older` makes it a portal of the version that has Read alone. `set(value)` changes the value and
 * resolves once SettingChanged has gone out.
 */
export async function startPortal(dirs, value, { older = false } = {}) {
  const portal = spawn(
    path.join(path.dirname(appBinary()), 'lumicrate-fake-portal'),
    [String(value), ...(older ? ['--read-only'] : [])],
    {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress(dirs) },
      stdio: ['pipe', 'pipe', 'inherit'],
    },
  );
  let output = '';
  portal.stdout.on('data', (chunk) => (output += chunk));
  const said = async (line) => {
    while (!output.split('\n').includes(line)) {
      if (portal.exitCode !== null) throw new Error(`the fake portal ended: ${output}`);
      await Promise.race([once(portal.stdout, 'data'), once(portal, 'exit')]);
    }
    output = output.slice(output.indexOf(line) + line.length);
  };
  await said('ready');
  return {
    async set(next) {
      portal.stdin.write(`${next}\n`);
      await said(`changed ${next}`);
    },
    async stop() {
      if (portal.exitCode !== null) return;
      const exited = once(portal, 'exit');
      portal.stdin.end();
      await exited;
    },
  };
}
