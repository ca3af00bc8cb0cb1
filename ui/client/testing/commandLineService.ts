/// <reference types="node" />
// The real storage service for tests: each command runs in lumicrate-cmd (from the native build)
// against a library folder of the test's own, with the application's argument decoding, and
// answers as the host's command channel does (the JSON result, or the message as a rejection).
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Invoke } from '../StorageFacade';

const buildDir =
  process.env.LUMICRATE_BUILD_DIR ??
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build');
const tool = path.join(buildDir, 'lumicrate-cmd');

export interface CommandLineService {
  invoke: Invoke;
  /** Removes the library folder. */
  dispose(): void;
}

export function commandLineService(): CommandLineService {
  if (!existsSync(tool)) {
    throw new Error(`${tool} is missing: build the native part first (./scripts/build)`);
  }
  const dataHome = mkdtempSync(path.join(tmpdir(), 'lumicrate-ui-'));
  const invoke: Invoke = (name, args) =>
    new Promise((resolve, reject) => {
      const child = execFile(
        tool,
        [name, '-'],
        { env: { ...process.env, XDG_DATA_HOME: dataHome }, maxBuffer: 1 << 28 },
        (error, stdout) => {
          const answer: unknown = stdout === '' ? undefined : JSON.parse(stdout);
          if (error === null) resolve(answer);
          else reject(typeof answer === 'string' ? answer : error);
        },
      );
      child.stdin?.end(JSON.stringify(args));
    });
  return { invoke, dispose: () => rmSync(dataHome, { recursive: true, force: true }) };
}
