// The window's storage path against what it must do at the least, side by side in one run:
//   - importing an export file of 1,000 prompts with a 1 MiB picture each (1.4 GB) into an empty
//     library through the window, against lumicrate-import-reference (read the file, parse it,
//     base64-decode every picture, write each to its own file with fsync), with the memory all
//     the processes held above what they held before;
//   - on the library that made, an edit of an illustrated prompt whose history holds five
//     illustrated versions, against the same edit of a prompt without a picture: click to toast,
//     and the bytes the page sent to the host for each;
//   - a 4 MiB picture saved from the editor, click to toast, minus the same click without a
//     picture, against save_prompt_asset of 4 MiB in process (lumicrate_storage_bench).
// Prints figures; run after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/storage_path_bench.mjs
// (about 3 GB of disk for the file and the library; a few minutes).
import { execFileSync } from 'node:child_process';
import { createWriteStream, rmSync, writeFileSync } from 'node:fs';
import { once } from 'node:events';
import path from 'node:path';

import { markMigrated, storageCommand } from '../tests/e2e/library.mjs';
import { dataUrl, noisePng } from '../tests/e2e/pictures.mjs';
import { appBinary, makeDirs, waitFor } from '../tests/e2e/webdriver.mjs';
import {
  emptyLibrarySettled,
  gridShown,
  median,
  readyLibrary,
  timedImport,
  withApp,
} from './measure.mjs';

const MiB = 1024 * 1024;
const ROUNDS = 5;
const buildDir = path.dirname(appBinary());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ms = (value) => `${value.toFixed(0)} ms`;
const ratio = (value, reference) => `${(value / reference).toFixed(2)} x`;

/** An export file of `count` illustrated prompts and one without a picture. */
async function writeExport(file, count) {
  const out = createWriteStream(file);
  const write = async (text) => {
    if (!out.write(text)) await once(out, 'drain');
  };
  await write('{"version":2,"prompts":[');
  // The newest, so that its card is on the first screen.
  const plain = {
    id: 'plain',
    title: 'Plain',
    promptText: 'no picture',
    createdAt: '2027-01-01T00:00:00.000Z',
  };
  await write(JSON.stringify(plain));
  for (let i = 0; i < count; i++) {
    const prompt = {
      id: `p${i}`,
      type: 'image',
      title: `Lighthouse ${i}`,
      promptText: `A lighthouse at dusk, variant ${i}`,
      createdAt: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
      image: dataUrl(noisePng(MiB)),
    };
    await write(`,${JSON.stringify(prompt)}`);
  }
  await write(']}');
  out.end();
  await once(out, 'finish');
}

function importReference(file, dir) {
  const tool = path.join(buildDir, 'lumicrate-import-reference');
  const times = [];
  for (let round = 0; round < 3; round++) {
    rmSync(dir, { recursive: true, force: true });
    const output = execFileSync(tool, [file, dir]).toString();
    times.push(Number(/^(\d+) ms/.exec(output)[1]));
  }
  rmSync(dir, { recursive: true, force: true });
  return median(times);
}

/** The file imported into the empty library under `dirs` through the window. */
async function importThroughWindow(dirs, file) {
  return withApp(dirs, async (app) => {
    await emptyLibrarySettled(app.session);
    return timedImport(app, file);
  });
}

/**
 * Counts, in the page, the bytes it sends to the host: command arguments and route bodies.
 * Installed once per page.
 */
const COUNT_SENT_BYTES = `
  if (!window.sentBytes) {
    window.sentBytes = { total: 0 };
    const handler = window.webkit.messageHandlers.lumicrate;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      window.sentBytes.total += message.args.length;
      return post(message);
    };
    const send = window.fetch;
    window.fetch = (url, options) => {
      window.sentBytes.total += options?.body?.byteLength ?? options?.body?.length ?? 0;
      return send(url, options);
    };
  }`;

/**
 * Opens the card titled `from`, retitles it `to` and saves: click to toast (in the page's own
 * clock), and the bytes the page sent meanwhile.
 */
async function editOnce(session, from, to) {
  return session.executeAsync(
    `const [from, to, done] = arguments;
     const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
     (async () => {
       document.querySelector('article[aria-label="' + from + '"] h3').click();
       let field;
       while (!(field = document.querySelector('[role=dialog] input[id$="-title"]'))) await sleep(20);
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       setter.call(field, to);
       field.dispatchEvent(new Event('input', { bubbles: true }));
       await sleep(200);
       const save = [...document.querySelectorAll('[role=dialog] button')].find(
         (button) => button.textContent.trim() === 'Save Changes');
       const toast = () => document.querySelector('[role="status"][aria-live="polite"]')?.textContent.includes('Prompt updated');
       while (toast()) await sleep(50);
       const sentBefore = window.sentBytes.total;
       const start = performance.now();
       save.click();
       while (!toast()) await sleep(2);
       done({ ms: performance.now() - start, sent: window.sentBytes.total - sentBefore });
     })().catch((error) => done(String(error)));`,
    [from, to],
  );
}

/** Medians of ROUNDS edits of each card, taken in turns; each edit is undone by the next. */
async function edits(dirs, titles) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await gridShown(session);
    await session.execute(COUNT_SENT_BYTES);
    const samples = Object.fromEntries(titles.map((title) => [title, []]));
    for (let round = 0; round < ROUNDS; round++) {
      for (const title of titles) {
        const edited = await editOnce(session, title, `${title} edited`);
        if (typeof edited === 'string') throw new Error(`the edit failed: ${edited}`);
        const back = await editOnce(session, `${title} edited`, title);
        if (typeof back === 'string') throw new Error(`the edit failed: ${back}`);
        samples[title].push(edited, back);
        await sleep(500);
      }
    }
    return Object.fromEntries(
      Object.entries(samples).map(([title, runs]) => [
        title,
        { ms: median(runs.map((run) => run.ms)), sent: Math.max(...runs.map((run) => run.sent)) },
      ]),
    );
  });
}

/**
 * A new prompt saved from the editor, ROUNDS times: click to toast; with `pictureFile` chosen as
 * its picture first, or without a picture.
 */
async function newPromptSaves(dirs, pictureFile) {
  return withApp(dirs, async (app) => {
    const { session } = app;
    await waitFor('the window', () =>
      session.execute("return document.body.textContent.includes('New Prompt');"),
    );
    const times = [];
    // The first toast of a window compiles its shadow's and animation's shaders (with llvmpipe on
    // the processor, for up to a second and a half): a save untimed first, as in use.
    for (let round = -1; round < ROUNDS; round++) {
      await session.execute(
        `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'New Prompt').click();`,
      );
      const input = await waitFor('the picture input', () =>
        session.execute('return document.querySelector(\'[role=dialog] input[type="file"]\');'),
      );
      if (pictureFile !== undefined) {
        await session.sendKeys(input, pictureFile);
        await waitFor('the picture in the editor', () =>
          session.execute('return document.querySelector(\'[role=dialog] img[src^="data:"]\');'),
        );
      }
      const elapsed = await session.executeAsync(
        `const [title, done] = arguments;
         const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
         (async () => {
           const field = document.querySelector('[role=dialog] input[id$="-title"]');
           const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
           setter.call(field, title);
           field.dispatchEvent(new Event('input', { bubbles: true }));
           await sleep(200);
           const add = [...document.querySelectorAll('[role=dialog] button')].find(
             (button) => button.textContent.trim() === 'Add Prompt');
           const toast = () => document.querySelector('[role="status"][aria-live="polite"]')?.textContent.includes('Prompt added');
           while (toast()) await sleep(50);
           const start = performance.now();
           add.click();
           while (!toast()) await sleep(2);
           done(performance.now() - start);
         })().catch((error) => done(String(error)));`,
        [`Picture ${round}`],
      );
      if (typeof elapsed === 'string') throw new Error(`the save failed: ${elapsed}`);
      if (round >= 0) times.push(elapsed);
      await sleep(3000);
    }
    return median(times);
  });
}

/** save_prompt_asset of a 4 MiB picture in process: the mean of lumicrate_storage_bench. */
function savePromptAssetInProcess() {
  const output = execFileSync(
    path.join(buildDir, 'lumicrate_storage_bench'),
    [
      '--benchmark_filter=^BM_SavePromptAsset$',
      '--benchmark_repetitions=5',
      '--benchmark_color=false',
    ],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  ).toString();
  // The reporter colours its table whatever the flags say.
  const plain = output.replace(/\u001b\[[\d;]*m/g, '');
  return Number(/^BM_SavePromptAsset_median\s+([\d.]+) ms/m.exec(plain)[1]);
}

const work = await makeDirs();
const exportFile = path.join(work.root, 'export-1000.json');
await writeExport(exportFile, 1000);

console.log('1,000 prompts with a 1 MiB picture each:');
const reference = importReference(exportFile, path.join(work.root, 'reference'));
const library = await readyLibrary();
const imported = await importThroughWindow(library, exportFile);
console.log(`  import reference (read, parse, decode, write + fsync):  ${ms(reference)}`);
console.log(
  `  import through the window:  ${ms(imported.ms)} (${ratio(imported.ms, reference)}), all processes ${imported.aboveMb.toFixed(0)} MB above before`,
);
rmSync(exportFile);

// Five earlier versions of the illustrated prompt, each with a picture of its own.
await storageCommand(library, 'save_prompt_history', {
  promptId: 'p999',
  history: Array.from({ length: 5 }, (_, i) => ({
    id: 'p999',
    title: `Lighthouse 999 v${5 - i}`,
    image: dataUrl(noisePng(MiB)),
    savedAt: new Date(Date.UTC(2026, 0, 2, 0, 5 - i)).toISOString(),
  })),
});
const edited = await edits(library, ['Plain', 'Lighthouse 999']);
const plain = edited.Plain;
const illustrated = edited['Lighthouse 999'];
console.log(
  `  edit of a prompt without a picture, click to toast:  ${ms(plain.ms)}, at most ${plain.sent} bytes sent (median of ${ROUNDS * 2})`,
);
console.log(
  `  edit of an illustrated prompt (5 illustrated versions):  ${ms(illustrated.ms)} (${ratio(illustrated.ms, plain.ms)}), at most ${illustrated.sent} bytes sent`,
);
rmSync(library.root, { recursive: true, force: true });

const empty = await makeDirs();
await markMigrated(empty);
const pictureFile = path.join(empty.root, 'four.png');
writeFileSync(pictureFile, noisePng(4 * MiB - 64 * 1024));
const inProcess = savePromptAssetInProcess();
const saved = await newPromptSaves(empty, pictureFile);
const withoutPicture = await newPromptSaves(empty);
console.log('A 4 MiB picture:');
console.log(`  save_prompt_asset in process:  ${ms(inProcess)}`);
console.log(
  `  a new prompt saved from the editor with it, click to toast:  ${ms(saved)} (median of ${ROUNDS})`,
);
console.log(
  `  the same without a picture:  ${ms(withoutPicture)}; the picture's part ${ms(saved - withoutPicture)} (${ratio(saved - withoutPicture, inProcess)} the save in process)`,
);
rmSync(empty.root, { recursive: true, force: true });
rmSync(work.root, { recursive: true, force: true });
