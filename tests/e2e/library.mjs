// Laying out a library on disk before the application starts, through lumicrate-cmd: the same
// storage commands the application itself uses.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { promisify } from 'node:util';

import { appBinary } from './webdriver.mjs';

const run = promisify(execFile);

/** Runs one storage command against the library under `dirs.data`; resolves to its result. */
export async function storageCommand(dirs, name, args = {}) {
  const tool = path.join(path.dirname(appBinary()), 'lumicrate-cmd');
  const child = run(tool, [name, '-'], {
    env: { ...process.env, XDG_DATA_HOME: dirs.data, HOME: dirs.home },
    maxBuffer: 1 << 30,
  });
  child.child.stdin.end(JSON.stringify(args));
  const { stdout } = await child;
  return JSON.parse(stdout);
}

/** A PNG of one colour, as a data URL (a 1 x 1 picture, made without any image tool). */
export const RED_PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

/**
 * Makes the library one that has taken over the browser store already, as every library the
 * application has opened has: otherwise its first start would import the (empty) browser store
 * over it.
 */
export function markMigrated(dirs) {
  const empty = {
    prompts: [],
    folders: [],
    templates: [],
    stylePresets: [],
    histories: {},
    preferences: {},
  };
  return storageCommand(dirs, 'import_legacy_indexeddb', { data: empty });
}

/**
 * Stores prompts (with their pictures) the way the application saves them. Unless told
 * otherwise, the daily backup is marked as just made, so the start writes none.
 */
export async function storePrompts(dirs, prompts, { backedUp = true } = {}) {
  await markMigrated(dirs);
  if (backedUp) {
    await storageCommand(dirs, 'save_preference', {
      key: 'lastBackup',
      value: new Date().toISOString(),
    });
  }
  const pictureKinds = ['image', 'startFrame', 'endFrame', 'referenceImage'];
  const metadata = prompts.map((prompt) =>
    Object.fromEntries(Object.entries(prompt).filter(([key]) => !pictureKinds.includes(key))),
  );
  await storageCommand(dirs, 'save_prompts', { prompts: metadata });
  for (const prompt of prompts) {
    for (const kind of pictureKinds) {
      if (typeof prompt[kind] === 'string') {
        await storageCommand(dirs, 'save_prompt_asset', {
          promptId: prompt.id,
          kind,
          dataUrl: prompt[kind],
        });
      }
    }
  }
}

/** The library as the storage service holds it. */
export function loadLibrary(dirs) {
  return storageCommand(dirs, 'load_app_data');
}

/**
 * Locks the library's database from another process, as a backup tool or a second program
 * would: nobody else can read or write it until `release()`. Resolves once the lock is held.
 */
export async function lockDatabase(dirs) {
  const holder = spawn('sqlite3', [path.join(dirs.library, 'quillbin.sqlite')], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let output = '';
  holder.stdout.on('data', (chunk) => (output += chunk));
  holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  while (!output.includes('locked')) {
    await Promise.race([once(holder.stdout, 'data'), once(holder, 'exit')]);
    if (holder.exitCode !== null) throw new Error(`sqlite3 ended without the lock: ${output}`);
  }
  return {
    /** Ends the lock; calling it again does nothing. */
    async release() {
      if (holder.exitCode !== null) return;
      const exited = once(holder, 'exit');
      if (holder.stdin.writable) holder.stdin.end('ROLLBACK;\n.quit\n');
      await exited;
    },
  };
}

/**
 * Stores prompts (with their pictures) as lumicrate-cmd would before the window ever started:
 * without the mark that the browser store was taken over, so the first start takes it over.
 */
export async function storePromptsBeforeFirstStart(dirs, prompts) {
  const pictureKinds = ['image', 'startFrame', 'endFrame', 'referenceImage'];
  const metadata = prompts.map((prompt) =>
    Object.fromEntries(Object.entries(prompt).filter(([key]) => !pictureKinds.includes(key))),
  );
  await storageCommand(dirs, 'save_prompts', { prompts: metadata });
  for (const prompt of prompts) {
    for (const kind of pictureKinds.filter((kind) => typeof prompt[kind] === 'string')) {
      await storageCommand(dirs, 'save_prompt_asset', {
        promptId: prompt.id,
        kind,
        dataUrl: prompt[kind],
      });
    }
  }
}

/** The rows of a query on the library's database, as objects (sqlite3's JSON mode). */
export async function queryLibrary(dirs, sql) {
  const { stdout } = await run(
    'sqlite3',
    ['-json', '-cmd', '.timeout 5000', path.join(dirs.library, 'quillbin.sqlite'), sql],
    { maxBuffer: 1 << 26 },
  );
  return stdout.trim() === '' ? [] : JSON.parse(stdout);
}
