/// <reference types="node" />
// The real storage service for tests: each command and each route runs in lumicrate-cmd (from the
// native build) against a library folder of the test's own, with the application's argument
// decoding and route table, and answers as the host does (a command's JSON result, or its message
// as a rejection; a route's answer with its status).
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { HostConnection, Invoke } from '../HostStorage';

const buildDir =
  process.env.LUMICRATE_BUILD_DIR ??
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build');
const tool = path.join(buildDir, 'lumicrate-cmd');

export interface CommandLineService extends HostConnection {
  /** Where the library lives (the test's XDG_DATA_HOME). */
  dataHome: string;
  /** Removes the library folder. */
  dispose(): void;
}

function run(
  dataHome: string,
  args: string[],
  input: Uint8Array | string,
): Promise<{ failed: boolean; stdout: Buffer; stderr: Buffer }> {
  return new Promise((resolve, reject) => {
    const child = execFile(
      tool,
      args,
      {
        env: { ...process.env, XDG_DATA_HOME: dataHome },
        encoding: 'buffer',
        maxBuffer: 1 << 28,
      },
      (error, stdout, stderr) => {
        if (error !== null && typeof error.code !== 'number') reject(error);
        else resolve({ failed: error !== null, stdout, stderr });
      },
    );
    // The tool may end before it reads input it has no use for (a refused request, a GET), and
    // the write then fails with EPIPE; its answer and exit status tell what happened.
    child.stdin?.on('error', () => {});
    child.stdin?.end(input);
  });
}

export function commandLineService(): CommandLineService {
  if (!existsSync(tool)) {
    throw new Error(`${tool} is missing: build the native part first (./scripts/build)`);
  }
  const dataHome = mkdtempSync(path.join(tmpdir(), 'lumicrate-ui-'));
  const invoke: Invoke = async (name, args) => {
    const { failed, stdout } = await run(dataHome, [name, '-'], JSON.stringify(args));
    const answer: unknown = stdout.length === 0 ? undefined : JSON.parse(stdout.toString());
    if (failed) throw typeof answer === 'string' ? answer : new Error(`${name} failed`);
    return answer;
  };
  return {
    dataHome,
    invoke,
    async request(method, route, body) {
      const input = body ?? '';
      const { failed, stdout, stderr } = await run(dataHome, ['--route', method, route], input);
      const status = Number(/status (\d+)/.exec(stderr.toString())?.[1] ?? 500);
      return new Response(new Uint8Array(stdout), { status: failed ? status : 200 });
    },
    dispose: () => rmSync(dataHome, { recursive: true, force: true }),
  };
}
