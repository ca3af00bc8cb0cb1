// How long the page waits for the whole library: lumicrate.invoke('load_app_data') in the real
// application, split into the native load (lumicrate-cmd), the hand-over to the page, and the
// page's JSON.parse of the reply. Prints figures; run under Xvfb after a build:
//   xvfb-run -a node bench/page_load.mjs        (LUMICRATE_BENCH_PROMPTS, _PICTURE_KB to size it)
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { launchApp } from '../tests/e2e/webdriver.mjs';

const build = process.env.LUMICRATE_BUILD_DIR ?? path.resolve(import.meta.dirname, '..', 'build');
const prompts = Number(process.env.LUMICRATE_BENCH_PROMPTS ?? 50);
const pictureKb = Number(process.env.LUMICRATE_BENCH_PICTURE_KB ?? 1024);
const rounds = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const app = await launchApp({
  prepare: (dirs) =>
    execFileSync(path.join(build, 'lumicrate-make-library'), [
      dirs.data,
      String(prompts),
      String(pictureKb),
    ]),
});
try {
  const native = [];
  let bundleBytes = 0;
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    const out = execFileSync(path.join(build, 'lumicrate-cmd'), ['load_app_data'], {
      env: { ...process.env, XDG_DATA_HOME: app.dirs.data },
      maxBuffer: 4 * 1024 ** 3,
    });
    native.push(performance.now() - start);
    bundleBytes = out.length;
  }

  await app.session.setTimeouts({ script: 600_000 });
  const outcome = await app.session.evalAsync(`
    const invoke = [], parse = [];
    let count = 0;
    for (let i = 0; i < ${rounds}; i++) {
      const start = performance.now();
      const library = await lumicrate.invoke('load_app_data', {});
      invoke.push(performance.now() - start);
      count = library.prompts.length;
      const text = JSON.stringify(library);
      const parseStart = performance.now();
      JSON.parse(text);
      parse.push(performance.now() - parseStart);
    }
    return { invoke, parse, count };`);
  if (!outcome.ok) throw new Error(JSON.stringify(outcome));
  const { invoke, parse, count } = outcome.value;
  if (count !== prompts) throw new Error(`the page saw ${count} prompts, expected ${prompts}`);

  const [n, i, p] = [median(native), median(invoke), median(parse)];
  console.log(
    `library: ${prompts} prompts with a ${pictureKb} KiB picture each, bundle ${(bundleBytes / 1e6).toFixed(0)} MB`,
  );
  console.log(
    `native load (lumicrate-cmd, with process start and pipe output): ${n.toFixed(0)} ms`,
  );
  console.log(`invoke('load_app_data') in the page:                         ${i.toFixed(0)} ms`);
  console.log(`  of which JSON.parse of the reply in the page:              ${p.toFixed(0)} ms`);
  console.log(
    `  hand-over, at least (invoke - native - parse):            ${(i - n - p).toFixed(0)} ms`,
  );
} finally {
  await app.close();
}
