// What a person does with prompts in the window: the card's actions, a video prompt, selection
// mode with its exports and share code, and moving the library out and back in.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';

import { loadLibrary, storageCommand, storePrompts } from './library.mjs';
import { dataUrl, gradientPng } from './pictures.mjs';
import {
  byName,
  byText,
  cardMenu,
  cardTitles,
  clickName,
  clickOnCard,
  clickText,
  clipboardText,
  libraryLoaded,
  saveScreenshot,
  toastText,
  waitForDialogs,
  within,
  card,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { waitFor } from './webdriver.mjs';

const at = (day) => `2026-10-${String(day).padStart(2, '0')}T10:00:00.000Z`;
const LIBRARY = [
  {
    id: 'fox',
    title: 'Red fox',
    promptText: 'a red fox in fresh snow',
    tags: 'animals',
    folder: 'animals',
    platform: 'Midjourney',
    createdAt: at(1),
    image: dataUrl(gradientPng(96, 96, '#fde68a', '#b45309')),
  },
  { id: 'owl', title: 'Barn owl', promptText: 'owl at night', tags: 'animals', createdAt: at(2) },
  { id: 'tea', title: 'Green tea', promptText: 'a cup of tea', tags: 'food', createdAt: at(3) },
];

/** The files in Downloads whose names match. */
async function downloaded(dirs, pattern) {
  return waitFor(`a file matching ${pattern} in Downloads`, async () => {
    const names = await readdir(dirs.downloads).catch(() => []);
    const matching = names.filter((name) => pattern.test(name));
    return matching.length > 0 ? matching : null;
  });
}

/** Exports the library through the window; resolves to the file in Downloads and its content. */
async function exportLibrary(session, dirs) {
  await clickName(session, 'Export');
  await toastText(session, 'Data exported');
  const [name] = await downloaded(dirs, /^lumicrate-export-\d{4}-\d{2}-\d{2}\.json$/);
  const file = path.join(dirs.downloads, name);
  return { file, backup: JSON.parse(await readFile(file, 'utf8')) };
}

/** Imports an export of this same library: nothing is new, nothing is doubled. */
async function importAgain(session, file) {
  await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), file);
  await toastText(
    session,
    'Imported 0 new prompts, 0 folders, 0 templates, 0 style presets, sort preference',
  );
}

describe('card actions', () => {
  const app = useApp({
    prepare: (dirs) => storePrompts(dirs, LIBRARY),
    ready: (session) => byText(session, '3 prompts'),
  });

  it('copies the prompt text to the desktop clipboard', async () => {
    const { session } = app();
    await clickOnCard(session, 'Red fox', 'Copy prompt');
    await toastText(session, 'Prompt copied to clipboard');
    assert.equal(clipboardText(), 'a red fox in fresh snow');
  });

  it('pins a prompt to the top, and favourites and rates it without a word', async () => {
    const { session, dirs } = app();
    assert.deepEqual(await cardTitles(session), ['Green tea', 'Barn owl', 'Red fox']);
    await cardMenu(session, 'Red fox', 'Pin to top');
    await toastText(session, 'Pinned to top');
    assert.deepEqual(await cardTitles(session), ['Red fox', 'Green tea', 'Barn owl']);
    await clickOnCard(session, 'Barn owl', 'Add to favorites');
    await clickOnCard(session, 'Barn owl', 'Rate 4 stars');
    await within(session, await card(session, 'Barn owl'), 'Remove from favorites');
    await waitFor('the stored favourite and rating', async () => {
      const owl = (await loadLibrary(dirs)).prompts.find((prompt) => prompt.id === 'owl');
      return owl.favorite === true && owl.rating === 4;
    });
    assert.equal((await loadLibrary(dirs)).prompts.find((p) => p.id === 'fox').pinned, true);
  });

  it('duplicates a prompt in front of the unpinned ones', async () => {
    const { session } = app();
    await cardMenu(session, 'Green tea', 'Duplicate');
    await toastText(session, 'Prompt duplicated');
    assert.deepEqual((await cardTitles(session)).slice(0, 2), ['Red fox', 'Green tea (Copy)']);
  });

  it('duplicates an illustrated prompt with its picture stored again under the copy', async () => {
    const { session, dirs } = app();
    await cardMenu(session, 'Red fox', 'Duplicate');
    // The toast of the duplicate before may still show: wait for the copy in storage instead.
    const copy = await waitFor('the copy stored with its picture', async () => {
      const found = (await loadLibrary(dirs)).prompts.find((p) => p.title === 'Red fox (Copy)');
      return found?.image ? found : null;
    });
    assert.equal(copy.image, LIBRARY[0].image);
  });

  it('opens a variation as a new prompt filled in from its source', async () => {
    const { session } = app();
    await cardMenu(session, 'Red fox', 'Create Variation');
    await waitForDialogs(session, ['New Prompt']);
    assert.equal(
      await session.execute('return document.activeElement.value;'),
      'Red fox (Variation)',
    );
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');
    await within(session, await card(session, 'Red fox (Variation)'), '2 var.');
  });

  it('deletes a prompt once the confirm dialog says so', async () => {
    const { session, dirs } = app();
    await cardMenu(session, 'Barn owl', 'Delete');
    await waitForDialogs(session, ["Delete this prompt? This can't be undone."]);
    await clickName(session, 'Cancel', { selector: '[role="alertdialog"] button' });
    await waitForDialogs(session, []);
    await cardMenu(session, 'Barn owl', 'Delete');
    await clickName(session, 'Delete', { selector: '[role="alertdialog"] button' });
    await toastText(session, 'Prompt deleted');
    assert.ok(!(await cardTitles(session)).includes('Barn owl'));
    assert.ok(!(await loadLibrary(dirs)).prompts.some((prompt) => prompt.id === 'owl'));
  });
});

describe('a video prompt', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  it('is saved with its settings and frames and shown with its VIDEO label', async () => {
    const { session, dirs } = app();
    const frame = gradientPng(48, 27, '#bfdbfe', '#1d4ed8');
    const framePath = path.join(dirs.root, 'frame.png');
    await writeFile(framePath, frame);

    await clickName(session, 'Add your first prompt');
    await clickName(session, 'Video');
    await session.sendKeys(await byName(session, 'Title'), 'Ocean Timelapse');
    await clickName(session, 'Runway', { selector: 'option' });
    await clickName(session, '5s', { selector: 'option' });
    await clickName(session, '16:9', { selector: 'option' });
    await clickName(session, 'Zoom In');
    await clickName(session, 'Static');
    await session.sendKeys(await byName(session, 'Seed'), '-7');
    await session.sendKeys(
      await byName(session, 'Choose Start Frame', { selector: 'input' }),
      framePath,
    );
    await byName(session, 'Remove Start Frame');
    await saveScreenshot(session, 'editor-video');
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');

    const videoCard = await card(session, 'Ocean Timelapse');
    const text = await session.execute('return arguments[0].innerText;', [videoCard]);
    for (const part of ['VIDEO', 'Runway', '5s', '16:9', 'Zoom In +1']) {
      assert.ok(text.includes(part), `${part} in ${JSON.stringify(text)}`);
    }
    const [stored] = (await loadLibrary(dirs)).prompts;
    assert.equal(stored.type, 'video');
    assert.equal(stored.platform, 'Runway');
    assert.equal(stored.duration, 5);
    assert.equal(stored.aspectRatio, '16:9');
    assert.deepEqual(stored.cameraMotion, ['Zoom In', 'Static']);
    assert.equal(stored.seed, -7);
    assert.ok(!stored.image, 'a video prompt keeps no image');
    assert.equal(stored.startFrame, `data:image/png;base64,${frame.toString('base64')}`);
  });
});

describe('the daily backup', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, LIBRARY, { backedUp: false }) });

  it('is written into Downloads at the first start of a library with prompts', async () => {
    const { session, dirs } = app();
    await toastText(session, 'Daily backup saved to Downloads');
    const [name] = await downloaded(dirs, /^lumicrate-backup-\d{4}-\d{2}-\d{2}\.json$/);
    const backup = JSON.parse(await readFile(path.join(dirs.downloads, name), 'utf8'));
    assert.deepEqual(backup.prompts.map((prompt) => prompt.id).sort(), ['fox', 'owl', 'tea']);
    const library = await loadLibrary(dirs);
    assert.match(library.preferences.lastBackup, /^\d{4}-\d{2}-\d{2}T/);
  });
});

// A week of daily backups stays in Downloads; older ones go to the desktop's trash, where they can
// be restored, and no file of another name is touched.
describe('daily backups over more than a week', () => {
  const older = Array.from({ length: 8 }, (_, i) => `lumicrate-backup-2026-01-0${i + 1}.json`);
  const others = [
    'lumicrate-export-2025-12-01.json',
    'lumicrate-backup-2025-12-01.json.part',
    'lumicrate-backup-2025-12-1.json',
    'my lumicrate-backup-2025-12-01.json',
  ];
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, LIBRARY, { backedUp: false });
      await mkdir(dirs.downloads, { recursive: true });
      for (const name of [...older, ...others]) {
        await writeFile(path.join(dirs.downloads, name), '{}');
      }
    },
  });

  it('keeps the seven newest and moves the older ones to the trash', async () => {
    const { session, dirs } = app();
    await toastText(
      session,
      'Daily backup saved to Downloads; 2 older backups moved to the trash',
      { timeoutMs: 15_000 },
    );
    const backups = await downloaded(dirs, /^lumicrate-backup-\d{4}-\d{2}-\d{2}\.json$/);
    const today = backups.find((name) => !older.includes(name));
    const left = (await readdir(dirs.downloads)).sort();
    assert.deepEqual(left, [...others, ...older.slice(2), today].sort());
    const trash = path.join(dirs.data, 'Trash', 'files');
    assert.deepEqual((await readdir(trash)).sort(), older.slice(0, 2));
  });
});

// A disk error, a restore by hand or a sync tool can take a picture file away. It costs that
// picture, never the library: the backup and Export leave it out and say so, the card shows
// "No image", and the prompt saves without it.
describe('a library with a picture file gone', () => {
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, LIBRARY, { backedUp: false });
      await rm(path.join(dirs.library, 'assets', 'fox_image.png'));
    },
  });

  it('backs up and exports without it, saying so', async () => {
    const { session, dirs } = app();
    await toastText(session, 'Daily backup saved to Downloads; 1 picture was missing', {
      failure: true,
      timeoutMs: 15_000,
    });
    const [name] = await downloaded(dirs, /^lumicrate-backup-\d{4}-\d{2}-\d{2}\.json$/);
    const backup = JSON.parse(await readFile(path.join(dirs.downloads, name), 'utf8'));
    assert.equal(backup.prompts.find((prompt) => prompt.id === 'fox').image, null);
    const foxCard = await card(session, 'Red fox');
    assert.match(await session.execute('return arguments[0].innerText;', [foxCard]), /No image/);
    await saveScreenshot(session, 'picture-file-missing');

    await clickName(session, 'Export');
    await toastText(session, 'Exported 3 prompts; 1 picture was missing', { failure: true });
    const [exported] = await downloaded(dirs, /^lumicrate-export-\d{4}-\d{2}-\d{2}\.json$/);
    const file = JSON.parse(await readFile(path.join(dirs.downloads, exported), 'utf8'));
    assert.deepEqual(
      file.prompts.map((prompt) => [prompt.id, prompt.image]),
      [
        ['fox', null],
        ['owl', null],
        ['tea', null],
      ],
    );
  });

  it('opens the prompt without the picture and saves it so', async () => {
    const { session, dirs } = app();
    await clickText(session, 'Red fox');
    await waitForDialogs(session, ['Edit Prompt']);
    await byText(session, 'Drop image here, click to browse, or paste');
    await session.sendKeys(await byName(session, 'Title'), ' at dawn');
    await clickName(session, 'Save Changes');
    await toastText(session, 'Prompt updated');
    const library = await loadLibrary(dirs);
    assert.equal(library.missingPictures, undefined);
    const fox = library.prompts.find((prompt) => prompt.id === 'fox');
    assert.equal(fox.title, 'Red fox at dawn');
    assert.equal(fox.image, undefined);
    assert.equal(library.histories.fox[0].image, null);
  });
});

describe('selection mode and moving the library', () => {
  const app = useApp({
    prepare: (dirs) => storePrompts(dirs, LIBRARY),
    ready: (session) => byText(session, '3 prompts'),
  });

  it('exports the selected prompts that are visible as CSV', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Select prompts for CSV export');
    await byText(session, 'Click cards to select');
    for (const title of ['Red fox', 'Barn owl', 'Green tea']) await clickText(session, title);
    await byText(session, '3 selected');
    await saveScreenshot(session, 'selection-mode');
    await session.sendKeys(await byName(session, 'Search prompts'), 'tea');
    await byText(session, '1 prompt');
    await clickName(session, 'Export 3 CSV');
    await toastText(session, 'Exported 1 image prompt as CSV');
    const [name] = await downloaded(dirs, /^lumicrate-.*\.csv$/);
    const csv = await readFile(path.join(dirs.downloads, name), 'utf8');
    assert.match(csv, /Green tea/);
    assert.doesNotMatch(csv, /Red fox|Barn owl/);
    await clickName(session, 'Clear search');
  });

  it('exports a pack of the selection without its pictures', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Select prompts for CSV export');
    await clickText(session, 'Red fox');
    await clickName(session, 'Export Pack');
    await toastText(session, 'Exported 1 prompt (images excluded)');
    const [name] = await downloaded(dirs, /^prompt-pack-\d{4}-\d{2}-\d{2}\.lumicrate$/);
    const pack = JSON.parse(await readFile(path.join(dirs.downloads, name), 'utf8'));
    assert.deepEqual(
      pack.prompts.map((prompt) => prompt.title),
      ['Red fox'],
    );
    assert.equal(pack.prompts[0].image, undefined);
  });

  it('copies a share code of the selection', async () => {
    const { session } = app();
    await clickName(session, 'Select prompts for CSV export');
    await clickText(session, 'Barn owl');
    await byName(session, 'QR Code');
    await clickName(session, 'Share Code');
    await toastText(session, 'Share code copied to clipboard');
    assert.match(clipboardText(), /^QB1:[A-Za-z0-9_-]+$/);
  });

  it('exports the whole library and imports it back without doubling anything', async () => {
    const { session, dirs } = app();
    const { file, backup } = await exportLibrary(session, dirs);
    assert.equal(backup.prompts.length, 3);
    assert.match(
      backup.prompts.find((prompt) => prompt.id === 'fox').image,
      /^data:image\/png;base64,/,
    );

    await importAgain(session, file);
    await byText(session, '3 prompts');
    assert.equal((await loadLibrary(dirs)).prompts.length, 3);
  });

  it('takes an import file whose records have fields of the wrong type, and keeps working', async () => {
    const { session, dirs } = app();
    const file = path.join(dirs.root, 'odd.json');
    await writeFile(file, JSON.stringify({ prompts: [{ id: 'x', tags: 5, title: 42 }] }));
    await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), file);
    await toastText(session, 'Imported 1 new prompt, 0 folders, 0 templates, 0 style presets');
    await byText(session, '4 prompts');
    await clickName(session, /^5\s*1$/, { selector: 'button' });
    await byText(session, '1 prompt');
    await clickName(session, /^5\s*1$/, { selector: 'button' });

    await clickText(session, '42');
    await waitForDialogs(session, ['Edit Prompt']);
    await session.sendKeys(await byName(session, 'Title'), ' and more');
    await clickName(session, 'Save Changes');
    await toastText(session, 'Prompt updated');
    await cardMenu(session, '42 and more', 'Delete');
    await clickName(session, 'Delete', { selector: '[role="alertdialog"] button' });
    await toastText(session, 'Prompt deleted');
    assert.ok(!(await loadLibrary(dirs)).prompts.some((prompt) => prompt.id === 'x'));
  });
});

describe('saving edits in an illustrated library', () => {
  const png = gradientPng(40, 30, [10, 120, 200], [240, 200, 40]);
  const app = useApp({
    prepare: (dirs) =>
      storePrompts(dirs, [
        { id: 'edited', title: 'Edited', createdAt: at(2) },
        { id: 'shown', title: 'Shown', image: dataUrl(png), createdAt: at(1) },
      ]),
    ready: libraryLoaded,
  });

  async function retitle(session, from, to) {
    await clickText(session, from);
    await waitForDialogs(session, ['Edit Prompt']);
    const title = await byName(session, 'Title');
    await session.clear(title);
    await session.sendKeys(title, to);
    await clickName(session, 'Save Changes');
    return toastText(session);
  }

  it('never loads the whole library again', async () => {
    const { session, dirs } = app();
    // The picture is shown, then its file goes: were the window to read the library again, it
    // would find the picture missing and the card would say "No image".
    const shown = async () =>
      session.execute(
        `const img = arguments[0].querySelector('img');
         return img && img.complete && img.naturalWidth > 0 ? img.getAttribute('src') : null;`,
        [await card(session, 'Shown')],
      );
    const source = await waitFor('the picture of "Shown" to load', shown);
    assert.match(source, /&v=/);
    await rm(path.join(dirs.library, 'assets', 'shown_image.png'));
    assert.equal(await retitle(session, 'Edited', 'Edited once'), 'Prompt updated');
    assert.equal(await retitle(session, 'Edited once', 'Edited twice'), 'Prompt updated');
    assert.equal(await shown(), source);
    assert.equal((await loadLibrary(dirs)).missingPictures, 1);
    const restored = await storageCommand(dirs, 'save_prompt_asset', {
      promptId: 'shown',
      kind: 'image',
      dataUrl: dataUrl(png),
    });
    assert.equal(restored, null);
    const library = await loadLibrary(dirs);
    assert.deepEqual(
      library.prompts.map((prompt) => prompt.title),
      ['Edited twice', 'Shown'],
    );
    assert.deepEqual(
      library.histories.edited.map((entry) => entry.title),
      ['Edited once', 'Edited'],
    );
  });
});

describe('a library of 200 illustrated prompts', () => {
  const COUNT = 200;
  const pictures = Array.from({ length: COUNT }, (_, n) =>
    gradientPng(48, 36, [n, 255 - n, 90], [30, n, 255 - n]),
  );
  const title = (n) => `Picture ${String(n).padStart(3, '0')}`;
  const app = useApp({
    prepare: (dirs) =>
      storePrompts(
        dirs,
        pictures.map((png, n) => ({
          id: `p${n}`,
          title: title(n),
          image: dataUrl(png),
          createdAt: new Date(Date.UTC(2026, 0, 1) + n * 60_000).toISOString(),
        })),
      ),
    ready: libraryLoaded,
  });

  it('opens without the picture bytes, and shows the last prompt’s picture once scrolled to', async () => {
    const { session } = app();
    await byText(session, `${COUNT} prompts`);
    // The cards load their pictures from the files; none came with the library.
    const sources = await session.execute(
      `return [...document.querySelectorAll('main img')].map((img) => img.getAttribute('src'));`,
    );
    assert.ok(sources.length > 0);
    for (const source of sources)
      assert.match(source, /^app:\/\/localhost\/pictures\?id=p\d+&kind=image&/);
    // Newest first: the first prompt stored is the last card.
    await session.execute(`
      const grid = [...document.querySelectorAll('main *')].find(
        (element) => element.scrollHeight > element.clientHeight + 100);
      grid.scrollTop = grid.scrollHeight;`);
    const last = await card(session, title(0));
    const shown = await waitFor('the last picture to be decoded', async () => {
      const size = await session.execute(
        `const img = arguments[0].querySelector('img');
         return img && img.complete ? [img.naturalWidth, img.naturalHeight] : null;`,
        [last],
      );
      return size;
    });
    assert.deepEqual(shown, [48, 36]);
  });

  it('exports every picture, and the file imports back without doubling anything', async () => {
    const { session, dirs } = app();
    const { file, backup } = await exportLibrary(session, dirs);
    assert.equal(backup.prompts.length, COUNT);
    for (const prompt of backup.prompts) {
      assert.equal(prompt.image, dataUrl(pictures[Number(prompt.id.slice(1))]), prompt.id);
    }
    await importAgain(session, file);
    assert.equal((await loadLibrary(dirs)).prompts.length, COUNT);
  });

  it('imports a file of new illustrated prompts, and shows their pictures from their files', async () => {
    const { session, dirs } = app();
    const { backup } = await exportLibrary(session, dirs);
    const renamed = path.join(dirs.root, 'renamed.json');
    const prompts = backup.prompts.map((prompt) => ({ ...prompt, id: `new-${prompt.id}` }));
    await writeFile(renamed, JSON.stringify({ ...backup, prompts }));
    await session.sendKeys(await byName(session, 'Import file', { selector: 'input' }), renamed);
    // Each of the pictures is stored durably, one command at a time: seconds on a slow disk.
    await toastText(
      session,
      `Imported ${COUNT} new prompts, 0 folders, 0 templates, 0 style presets, sort preference`,
      { timeoutMs: 30_000 },
    );
    const library = await loadLibrary(dirs);
    assert.equal(library.prompts.length, 2 * COUNT);
    for (const prompt of library.prompts) {
      const n = Number(prompt.id.replace(/^(new-)?p/, ''));
      assert.equal(prompt.image, dataUrl(pictures[n]), prompt.id);
    }
    // The page let go of the imported bytes: every card names its picture's file.
    await byText(session, `${2 * COUNT} prompts`);
    const sources = await session.execute(
      `return [...document.querySelectorAll('main img')].map((img) => img.getAttribute('src'));`,
    );
    assert.ok(sources.some((source) => source.includes('id=new-p')));
    for (const source of sources) assert.match(source, /^app:\/\/localhost\/pictures\?/);
  });
});
