// The write path at scale, side by side in one run: for a library of 1,000 and of 100,000 prompts
// without pictures,
//   - a star on the first card, from the click to the host's answer and to the frame that paints
//     it;
//   - the save after a failed save: a star refused while another program holds the database
//     ("Couldn't save the favorite: database is locked"), then, the lock released, the next star,
//     timed alike. It must be an ordinary difference, not the whole library.
// Medians of seven of each, taken in turns after three stars to warm up.
// Prints figures; run after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/write_path_bench.mjs
// LUMICRATE_BENCH_SCALE picks the sizes (default 1000,100000).
import { rmSync } from 'node:fs';

import { lockDatabase, storageCommand } from '../tests/e2e/library.mjs';
import {
  gridShown,
  median,
  readyLibrary,
  STAR_FIRST_CARD,
  timedWrite,
  withApp,
} from './measure.mjs';
import { waitFor } from '../tests/e2e/webdriver.mjs';

const ROUNDS = 7;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ms = (value) => `${value.toFixed(1)} ms`;

function prompts(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `p${i}`,
    title: `Lighthouse ${i}`,
    promptText: `A lighthouse on a cliff at dusk, volumetric light, 35mm, variant ${i}`,
    tags: 'coast, night',
    rating: i % 6,
    createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  }));
}

/** A timed star; throws when it failed. */
async function star(session) {
  const times = await timedWrite(session, STAR_FIRST_CARD);
  if (!Array.isArray(times)) throw new Error(`the star failed: ${times}`);
  return { storedMs: times[0], paintedMs: times[1] };
}

async function figures(count) {
  const dirs = await readyLibrary();
  await storageCommand(dirs, 'save_prompts', { prompts: prompts(count) });
  try {
    return await withApp(dirs, async ({ session }) => {
      await gridShown(session);
      await sleep(2000);
      // Warmed up first, so that the page's code is compiled as in use.
      for (let round = 0; round < 3; round++) {
        await star(session);
        await sleep(500);
      }
      // In turns, so that both meet the same machine.
      const ordinary = [];
      const afterFailure = [];
      for (let round = 0; round < ROUNDS; round++) {
        ordinary.push(await star(session));
        await sleep(1000);
        const lock = await lockDatabase(dirs);
        await session.execute("document.querySelector('article [aria-pressed]').click();");
        await waitFor(
          'the refusal',
          () =>
            session.execute(
              `return document.querySelector('[role="alert"]')?.textContent.includes("Couldn't save the favorite");`,
            ),
          { timeoutMs: 30_000, intervalMs: 50 },
        );
        await lock.release();
        await sleep(1000);
        afterFailure.push(await star(session));
        await sleep(1000);
      }
      const medians = (runs) => ({
        storedMs: median(runs.map((run) => run.storedMs)),
        paintedMs: median(runs.map((run) => run.paintedMs)),
      });
      return { ordinary: medians(ordinary), afterFailure: medians(afterFailure) };
    });
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

const sizes = (process.env.LUMICRATE_BENCH_SCALE ?? '1000,100000').split(',').map(Number);
const results = new Map();
for (const count of sizes) {
  const { ordinary, afterFailure } = await figures(count);
  results.set(count, ordinary);
  console.log(`${count.toLocaleString('en')} prompts without pictures:`);
  console.log(
    `  a star, click to stored:  ${ms(ordinary.storedMs)}, to painted ${ms(ordinary.paintedMs)}`,
  );
  console.log(
    `  the star after a failed one, click to stored:  ${ms(afterFailure.storedMs)} (${(afterFailure.storedMs / ordinary.storedMs).toFixed(2)} x an ordinary star), to painted ${ms(afterFailure.paintedMs)}`,
  );
}
if (sizes.length === 2) {
  const [small, large] = sizes.map((count) => results.get(count).storedMs);
  console.log(
    `A star at ${sizes[1].toLocaleString('en')} against ${sizes[0].toLocaleString('en')}: ${(large / small).toFixed(2)} x`,
  );
}
