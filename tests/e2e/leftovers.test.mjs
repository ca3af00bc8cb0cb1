// What a start finds left from before, and must neither lose nor keep: a library written before
// the window ever opened, pictures of an import that was killed, partial downloads, thumbnails of
// pictures gone and damaged ones, and pictures whose ids are too long for a plain file name.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, readdir, stat, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { promisify } from 'node:util';

import {
  loadLibrary,
  queryLibrary,
  storageCommand,
  storePrompts,
  storePromptsBeforeFirstStart,
} from './library.mjs';
import { dataUrl, gradientPng, noisePng } from './pictures.mjs';
import { byName, byText, card, cardTitles, libraryLoaded, toastText } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { launchApp, waitFor } from './webdriver.mjs';

const run = promisify(execFile);

const at = (day) => `2026-11-${String(day).padStart(2, '0')}T10:00:00.000Z`;

/**
 * Where the host keeps the thumbnail of a stored picture as its file is now, without the
 * extension: a SHA-256 of the id, the kind and the file's version (its modification time and
 * size), as the picture route names it.
 */
async function thumbnailStem(dirs, promptId, kind) {
  const [row] = await queryLibrary(
    dirs,
    `SELECT filename FROM prompt_assets WHERE prompt_id = '${promptId}' AND kind = '${kind}'`,
  );
  const info = await stat(path.join(dirs.library, 'assets', row.filename), { bigint: true });
  const version = `${info.mtimeNs / 1_000_000_000n}.${info.mtimeNs % 1_000_000_000n}-${info.size}`;
  const hash = createHash('sha256').update(`${promptId}\n${kind}\n${version}`).digest('hex');
  return { stem: path.join(thumbnailDir(dirs), hash), version };
}

const thumbnailDir = (dirs) => path.join(dirs.cache, 'com.quillbin.desktop', 'thumbnails');

/** Writes a file last modified `minutesAgo` minutes ago. */
async function writeOld(file, bytes, minutesAgo) {
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, bytes);
  const then = new Date(Date.now() - minutesAgo * 60_000);
  await utimes(file, then, then);
}

const exists = (file) =>
  stat(file).then(
    () => true,
    () => false,
  );

/** The natural width (0 when it could not be decoded) and the source of a card's picture. */
function cardPicture(session, title) {
  return waitFor(`the picture of "${title}" to load`, async () =>
    session.execute(
      `const img = arguments[0].querySelector('img');
       return img && img.complete ? [img.naturalWidth, img.getAttribute('src')] : null;`,
      [await card(session, title)],
    ),
  );
}

/** Picture rows whose prompt is not in the list, and files in assets that no row names. */
async function leftovers(dirs) {
  const rows = await queryLibrary(
    dirs,
    'SELECT prompt_id, filename FROM prompt_assets WHERE prompt_id NOT IN (SELECT id FROM prompts)',
  );
  const named = new Set(
    (await queryLibrary(dirs, 'SELECT filename FROM prompt_assets')).map((row) => row.filename),
  );
  const entries = await readdir(path.join(dirs.library, 'assets'), { withFileTypes: true });
  const files = entries
    .filter((entry) => entry.isFile() && !named.has(entry.name))
    .map((entry) => entry.name);
  return { rows: rows.map((row) => row.prompt_id), files };
}

const WRITTEN_BEFORE = [
  {
    id: 'fox',
    title: 'Red fox',
    createdAt: at(1),
    image: dataUrl(gradientPng(64, 48, '#fde68a', '#b45309')),
  },
  { id: 'owl', title: 'Barn owl', createdAt: at(2) },
  { id: 'tea', title: 'Green tea', createdAt: at(3) },
];

describe('the first start on a library written before the window ever opened', () => {
  const app = useApp({
    prepare: async (dirs) => {
      await storePromptsBeforeFirstStart(dirs, WRITTEN_BEFORE);
      await storageCommand(dirs, 'save_preference', {
        key: 'lastBackup',
        value: new Date().toISOString(),
      });
    },
    ready: libraryLoaded,
  });

  it('keeps every prompt, and marks the browser store as taken over', async () => {
    const { session, dirs } = app();
    await byText(session, '3 prompts');
    assert.deepEqual(await cardTitles(session), ['Green tea', 'Barn owl', 'Red fox']);
    const library = await loadLibrary(dirs);
    assert.deepEqual(
      library.prompts.map((prompt) => prompt.id),
      ['fox', 'owl', 'tea'],
    );
    assert.equal(library.prompts[0].image, WRITTEN_BEFORE[0].image);
    assert.deepEqual(await storageCommand(dirs, 'get_migration_status'), {
      indexeddbMigrated: true,
    });
  });
});

/**
 * Holds an exclusive lock on the file, as a download writer does while it writes, until the
 * returned function is called.
 */
async function lockAsAWriter(file) {
  // A group of its own: flock runs the command in a child, which must end with it, or it would
  // hold the lock and the test runner's output open for ten minutes.
  const holder = spawn('flock', ['-x', file, '-c', 'echo locked; exec sleep 600'], {
    stdio: ['ignore', 'pipe', 'inherit'],
    detached: true,
  });
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    holder.once('error', reject);
  });
  return () => {
    try {
      process.kill(-holder.pid);
    } catch {
      // Already gone.
    }
  };
}

describe('leftovers of downloads and thumbnails', () => {
  const wide = gradientPng(900, 600, '#7dd3fc', '#1e3a8a');
  let unlock = () => {};
  after(() => unlock());
  // The thumbnail of a version of the picture that was replaced since.
  const replaced = `${createHash('sha256').update('sky\nimage\n1.0-3').digest('hex')}.jpg`;
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, [
        { id: 'sky', title: 'Sky', image: dataUrl(wide), createdAt: at(1) },
      ]);
      const downloads = (name) => path.join(dirs.downloads, name);
      // Killed moments ago: the restart comes within the minute.
      await writeOld(downloads('.lumicrate-download-Ab12Cd'), 'a killed backup', 0);
      await writeOld(downloads('.lumicrate-download-Ef34Gh'), 'being written', 0);
      unlock = await lockAsAWriter(downloads('.lumicrate-download-Ef34Gh'));
      await writeOld(downloads('lumicrate-backup-2026-11-01.json'), '{}', 5);
      await writeOld(downloads('.lumicrate-notes'), 'not ours', 5);
      // The current picture's thumbnail stays; that of a replaced version, and a stray file, go.
      const { stem } = await thumbnailStem(dirs, 'sky', 'image');
      await writeOld(`${stem}.png`, gradientPng(440, 293, '#7dd3fc', '#1e3a8a'), 5);
      await writeOld(path.join(thumbnailDir(dirs), replaced), 'old thumbnail', 5);
      await writeOld(path.join(thumbnailDir(dirs), 'notes.txt'), 'stray', 5);
    },
    ready: libraryLoaded,
  });

  it('removes partial downloads no writer holds and thumbnails of no current picture, nothing else', async () => {
    const { session, dirs } = app();
    const gone = [
      path.join(dirs.downloads, '.lumicrate-download-Ab12Cd'),
      path.join(thumbnailDir(dirs), replaced),
      path.join(thumbnailDir(dirs), 'notes.txt'),
    ];
    await waitFor('the leftovers to be removed', async () => {
      for (const file of gone) if (await exists(file)) return false;
      return true;
    });
    assert.deepEqual((await readdir(dirs.downloads)).sort(), [
      '.lumicrate-download-Ef34Gh',
      '.lumicrate-notes',
      'lumicrate-backup-2026-11-01.json',
    ]);
    const { stem } = await thumbnailStem(dirs, 'sky', 'image');
    assert.deepEqual(await readdir(thumbnailDir(dirs)), [`${path.basename(stem)}.png`]);
    const [width] = await cardPicture(session, 'Sky');
    assert.equal(width, 440);
  });
});

describe('a damaged thumbnail cache', () => {
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, [
        {
          id: 'garbage',
          title: 'Garbage',
          image: dataUrl(gradientPng(900, 600, '#fecaca', '#7f1d1d')),
          createdAt: at(1),
        },
        {
          id: 'empty',
          title: 'Empty',
          image: dataUrl(gradientPng(800, 400, '#bbf7d0', '#14532d')),
          createdAt: at(2),
        },
      ]);
      const garbage = await thumbnailStem(dirs, 'garbage', 'image');
      await writeOld(`${garbage.stem}.jpg`, 'not a picture '.repeat(40), 5);
      const empty = await thumbnailStem(dirs, 'empty', 'image');
      await writeOld(`${empty.stem}.jpg`, '', 5);
    },
    ready: libraryLoaded,
  });

  it('makes each thumbnail again, and the cards show their pictures', async () => {
    const { session, dirs } = app();
    for (const [id, title] of [
      ['garbage', 'Garbage'],
      ['empty', 'Empty'],
    ]) {
      const [width, source] = await cardPicture(session, title);
      const { version } = await thumbnailStem(dirs, id, 'image');
      assert.equal(new URLSearchParams(source.split('?')[1]).get('v'), version, title);
      assert.equal(width, 440, title);
    }
  });
});

describe('an import killed part-way', () => {
  it('leaves no picture of a prompt not in the list once the application starts again', async () => {
    const kept = dataUrl(gradientPng(64, 48, '#e9d5ff', '#581c87'));
    let app = await launchApp({
      prepare: (dirs) => storePrompts(dirs, [{ id: 'kept', title: 'Kept', image: kept }]),
    });
    try {
      const { session, dirs } = app;
      await libraryLoaded(session);
      const file = path.join(dirs.root, 'illustrated.json');
      // More than one batch (about 32 MB of the file), so that pictures are stored while the
      // rest of the file is still read.
      const prompts = Array.from({ length: 40 }, (_, n) => ({
        id: `imported${n}`,
        title: `Imported ${n}`,
        image: dataUrl(noisePng(1 << 20)),
        createdAt: at(n + 1),
      }));
      await writeFile(
        file,
        JSON.stringify({
          version: 2,
          exportedAt: at(20),
          prompts,
          folders: [],
          templates: [],
          stylePresets: [],
        }),
      );
      await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), file);
      // The page stores each batch's pictures as it reads the file, and the list that names their
      // prompts once it has read the whole file.
      await waitFor(
        'pictures stored for prompts not yet in the list',
        async () => (await leftovers(dirs)).rows.length >= 2,
        { timeoutMs: 60_000, intervalMs: 20 },
      );
      const { stdout } = await run('ps', ['-o', 'pid=', '--ppid', String(app.driver.pid)]);
      const [pid] = stdout.split('\n').map(Number).filter(Boolean);
      process.kill(pid, 'SIGKILL');
      await waitFor('the application to end', async () => !(await exists(`/proc/${pid}`)));

      const left = await leftovers(dirs);
      assert.ok(left.rows.length > 0, 'the kill left pictures of prompts not in the list');

      app = await app.restart();
      await libraryLoaded(app.session);
      // Gone before the page had the library, which it may add to at once.
      assert.deepEqual((await leftovers(dirs)).rows, []);
      // Files that no row names go soon after the start, out of the window's way.
      await waitFor(
        'the files of no picture to be removed',
        async () => (await leftovers(dirs)).files.length === 0,
      );
      assert.deepEqual(await leftovers(dirs), { rows: [], files: [] });
      const library = await loadLibrary(dirs);
      assert.deepEqual(
        library.prompts.map((prompt) => [prompt.id, prompt.image]),
        [['kept', kept]],
      );
    } finally {
      await app.close();
    }
  });
});

describe('a prompt id too long for a plain file name', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  it('imports with its picture, beside a prompt of an ordinary id', async () => {
    const { session, dirs } = app();
    const long = `${'long-id-'.repeat(50)}`;
    assert.equal(long.length, 400);
    const prompts = [
      {
        id: 'ordinary',
        title: 'Ordinary',
        image: dataUrl(gradientPng(40, 30, '#fde68a', '#b45309')),
        createdAt: at(1),
      },
      {
        id: long,
        title: 'Long',
        image: dataUrl(gradientPng(30, 40, '#a5f3fc', '#155e75')),
        createdAt: at(2),
      },
    ];
    const file = path.join(dirs.root, 'long-ids.json');
    await writeFile(
      file,
      JSON.stringify({
        version: 2,
        exportedAt: at(3),
        prompts,
        folders: [],
        templates: [],
        stylePresets: [],
      }),
    );
    await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), file);
    await toastText(session, 'Imported 2 new prompts, 0 folders, 0 templates, 0 style presets');
    const library = await loadLibrary(dirs);
    assert.deepEqual(
      library.prompts.map((prompt) => [prompt.id, prompt.image]),
      prompts.map((prompt) => [prompt.id, prompt.image]),
    );
    assert.equal((await cardPicture(session, 'Long'))[0], 30);
  });
});
