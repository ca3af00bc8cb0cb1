// The main window used as a person uses it: first start, adding and editing a prompt, browsing
// with search, tags, type and sort, the keys, and what the window says when the stored library
// cannot be read or is locked by another program.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { open, readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { after, describe, it } from 'node:test';

import { loadLibrary, lockDatabase, storageCommand, storePrompts } from './library.mjs';
import { gradientPng, dataUrl } from './pictures.mjs';
import {
  addPrompt,
  byName,
  byText,
  cardTitles,
  clickName,
  clickOnCard,
  clickText,
  hasText,
  libraryLoaded,
  saveScreenshot,
  toastText,
  waitForDialogs,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS, waitFor } from './webdriver.mjs';

const DEFAULT_FOLDERS = [
  'All Prompts',
  'Favorites',
  'Animals',
  'Florals',
  'Characters',
  'Food & Drinks',
  'Nursery',
  'People',
  'Transport',
  'Celebrations',
];

function focused(session) {
  return session.execute(
    `const el = document.activeElement;
     return { tag: el.tagName, label: el.getAttribute('aria-label'), value: el.value ?? null };`,
  );
}

describe('first start', () => {
  const app = useApp();

  it('shows the default folders and an empty library, and writes nothing', async () => {
    const { session, dirs } = app();
    await byText(session, 'No prompts yet');
    const folders = await session.execute(
      `return [...document.querySelectorAll('nav[aria-label="Folders"] [aria-current], nav[aria-label="Folders"] button')]
         .map((button) => button.querySelector('span:nth-child(2)')?.textContent)
         .filter(Boolean);`,
    );
    assert.deepEqual(folders, DEFAULT_FOLDERS);
    assert.equal(
      await session.execute('return document.querySelector("h1").textContent;'),
      'All Prompts',
    );
    await byName(session, 'Add your first prompt');
    await byText(session, 'v1.1.0');
    await saveScreenshot(session, 'empty-library');
    assert.equal(existsSync(dirs.downloads) ? (await readdir(dirs.downloads)).length : 0, 0);
  });

  it('moves into the search box with / and opens a new prompt with n, but not while typing', async () => {
    const { session } = app();
    await session.execute('document.activeElement.blur();');
    await session.pressKeys('/');
    assert.deepEqual(await focused(session), { tag: 'INPUT', label: 'Search prompts', value: '' });
    await session.pressKeys('n');
    assert.equal((await focused(session)).value, 'n');
    assert.deepEqual(
      await session.execute('return document.querySelectorAll("[role=dialog]").length;'),
      0,
    );
    await clickName(session, 'Clear search');

    await session.execute('document.activeElement.blur();');
    await session.pressKeys('n');
    await waitForDialogs(session, ['New Prompt']);
    // n typed into the editor is a letter; / on one of its buttons changes nothing.
    await session.pressKeys('n');
    assert.equal((await focused(session)).value, 'n');
    await session.click(await byName(session, 'Video'));
    await session.pressKeys('/', 'n');
    await waitForDialogs(session, ['New Prompt']);
    assert.equal(
      await session.execute(
        `return document.querySelector('[aria-label="Search prompts"]').value;`,
      ),
      '',
    );
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
  });

  it('adds a prompt, and editing it keeps the older version in the history', async () => {
    const { session, dirs } = app();
    await clickName(session, 'New Prompt');
    await session.sendKeys(await byName(session, 'Title'), '  Watercolor Mermaid  ');
    await session.sendKeys(
      await byName(session, 'Prompt', { selector: 'textarea' }),
      'a mermaid, soft light',
    );
    await session.sendKeys(await byName(session, 'Tags (comma-separated)'), 'watercolor, sea');
    await clickName(session, 'Rate 4 stars');
    await saveScreenshot(session, 'editor');
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');
    await waitForDialogs(session, []);
    assert.deepEqual(await cardTitles(session), ['Watercolor Mermaid']);

    await clickText(session, 'Watercolor Mermaid');
    await waitForDialogs(session, ['Edit Prompt']);
    const title = await byName(session, 'Title');
    await session.clear(title);
    await session.sendKeys(title, 'Mermaid at Dusk');
    await clickName(session, 'Save Changes');
    await toastText(session, 'Prompt updated');
    assert.deepEqual(await cardTitles(session), ['Mermaid at Dusk']);

    const library = await loadLibrary(dirs);
    assert.equal(library.prompts.length, 1);
    const [prompt] = library.prompts;
    assert.equal(prompt.title, 'Mermaid at Dusk');
    assert.equal(prompt.promptText, 'a mermaid, soft light');
    assert.equal(prompt.rating, 4);
    const history = library.histories[prompt.id];
    assert.equal(history.length, 1);
    assert.equal(history[0].title, 'Watercolor Mermaid');
  });
});

const at = (day) => `2026-11-${String(day).padStart(2, '0')}T10:00:00.000Z`;
const BROWSED = [
  {
    id: 'fox',
    title: 'Red fox',
    promptText: 'a fox in snow',
    tags: 'animals, winter',
    createdAt: at(1),
    rating: 2,
  },
  {
    id: 'owl',
    title: 'barn owl',
    promptText: 'owl at night',
    tags: 'animals, night',
    createdAt: at(2),
    rating: 5,
  },
  {
    id: 'sea',
    title: 'Ocean waves',
    type: 'video',
    promptText: 'waves',
    tags: 'night',
    createdAt: at(3),
    rating: 3,
    duration: 5,
    aspectRatio: '16:9',
    cameraMotion: ['Pan Left', 'Zoom In'],
  },
  {
    id: 'cake',
    title: 'Apple cake',
    promptText: 'a cake',
    tags: 'food',
    createdAt: at(4),
    image: dataUrl(gradientPng(64, 64, '#fde68a', '#b45309')),
  },
];

describe('browsing', () => {
  const app = useApp({
    prepare: (dirs) => storePrompts(dirs, BROWSED),
    ready: (session) => byText(session, '4 prompts'),
  });

  it('searches titles, texts and tags, and says when nothing matches', async () => {
    const { session } = app();
    const search = await byName(session, 'Search prompts');
    await session.sendKeys(search, 'NIGHT');
    await byText(session, '2 prompts');
    assert.deepEqual(await cardTitles(session), ['Ocean waves', 'barn owl']);
    await session.sendKeys(search, 'zzz');
    await byText(session, 'No prompts match "NIGHTzzz"');
    await clickName(session, 'Clear search');
    await byText(session, '4 prompts');
  });

  it('filters by tags in either mode, and Clear shows everything again', async () => {
    const { session } = app();
    await clickName(session, /^animals\s*2$/, { selector: 'button' });
    await clickName(session, /^night\s*2$/, { selector: 'button' });
    await byText(session, '3 prompts');
    await clickName(session, 'and');
    await byText(session, '1 prompt');
    assert.deepEqual(await cardTitles(session), ['barn owl']);
    await clickName(session, 'Clear 2');
    await byText(session, '4 prompts');
  });

  it('filters by type, and offers the way back when filters hide everything', async () => {
    const { session } = app();
    await clickName(session, 'Videos');
    await byText(session, '1 prompt');
    assert.deepEqual(await cardTitles(session), ['Ocean waves']);
    await clickName(session, /^food\s*1$/, { selector: 'button' });
    await byText(session, 'No prompts match the filters');
    assert.equal(await hasText(session, 'No prompts yet'), false);
    await clickName(session, 'Clear filters');
    await byText(session, '4 prompts');
  });

  it('sorts as chosen, and the choice is still there after a restart', async () => {
    await clickName(app().session, 'A → Z', { selector: 'option' });
    await waitFor(
      'alphabetical order',
      async () =>
        JSON.stringify(await cardTitles(app().session)) ===
        JSON.stringify(['Apple cake', 'barn owl', 'Ocean waves', 'Red fox']),
    );
    await new Promise((resolve) => setTimeout(resolve, 300));
    await app.restart();
    const { session } = app();
    await byText(session, '4 prompts');
    assert.equal(
      await session.execute(
        `return document.querySelector('select[aria-label="Sort order"]').value;`,
      ),
      'alpha',
    );
    assert.deepEqual(await cardTitles(session), [
      'Apple cake',
      'barn owl',
      'Ocean waves',
      'Red fox',
    ]);
    await saveScreenshot(session, 'library-with-pictures');
  });

  it('closes the editor first and leaves selection mode with the next Escape', async () => {
    const { session } = app();
    await clickName(session, 'Select prompts for CSV export');
    await clickText(session, 'Red fox');
    await byText(session, '1 selected');
    await clickName(session, 'Add Prompt');
    await waitForDialogs(session, ['New Prompt']);
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
    assert.equal(await hasText(session, '1 selected'), true);
    await session.pressKeys(KEYS.escape);
    await waitFor('selection mode to end', async () => !(await hasText(session, '1 selected')));
    await byName(session, 'Select prompts for CSV export');
  });

  it('answers Escape in the confirm dialog by cancelling the deletion only', async () => {
    const { session } = app();
    await clickText(session, 'Red fox');
    await waitForDialogs(session, ['Edit Prompt']);
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
    await clickOnCard(session, 'Red fox', 'More actions');
    await clickName(session, 'Delete', { selector: '[role="menuitem"]' });
    await waitForDialogs(session, ["Delete this prompt? This can't be undone."]);
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
    assert.deepEqual((await cardTitles(session)).length, 4);
  });
});

/** Damages the database page that holds the prompt rows, as a failing disk would. */
async function damagePromptPage(file, marker) {
  const bytes = await readFile(file);
  const at = bytes.indexOf(Buffer.from(marker));
  assert.ok(at > 0, 'the marker is in the database');
  const pageSize = bytes.readUInt16BE(16);
  const page = Math.floor(at / pageSize) * pageSize;
  const handle = await open(file, 'r+');
  await handle.write(Buffer.from([0xff, 0xff, 0xff, 0xff]), 0, 4, page);
  await handle.close();
}

const digest = async (file) =>
  createHash('sha256')
    .update(await readFile(file))
    .digest('hex');

/** The text of the window's notice about its library, once it shows one. */
const libraryNotice = (session) =>
  waitFor('the notice', async () =>
    session.execute('return document.querySelector("main [role=alert]")?.textContent ?? null;'),
  );

describe('a stored library that cannot be read', () => {
  let stored;
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, [{ id: 'kept', title: 'Kept safe', promptText: 'MARKER-TEXT' }]);
      const database = path.join(dirs.library, 'quillbin.sqlite');
      await damagePromptPage(database, 'MARKER-TEXT');
      stored = await digest(database);
    },
  });

  it('says so, takes no edits, and nothing is written over it', async () => {
    const { session, dirs } = app();
    assert.match(
      await libraryNotice(session),
      /^Your library could not be opened, so changes are not being saved\. \(.+\)Try again$/,
    );
    await saveScreenshot(session, 'unreadable-library');
    assert.equal(
      await addPrompt(session, 'Written elsewhere'),
      "Couldn't save the prompt: the library could not be opened",
    );
    assert.equal(await digest(path.join(dirs.library, 'quillbin.sqlite')), stored);
  });
});

describe('a library locked by another program at start-up', () => {
  let lock;
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, [{ id: 'kept', title: 'Kept safe' }]);
      lock = await lockDatabase(dirs);
    },
  });
  // A run that skips the test must not leave the lock holder running.
  after(() => lock?.release());

  it('opens on Try again once the lock is gone, and keeps what is added then', async () => {
    const { session, dirs } = app();
    try {
      assert.equal(
        await libraryNotice(session),
        'Your library could not be opened, so changes are not being saved. (database is locked)Try again',
      );
      assert.equal(
        await addPrompt(session, 'Lost before'),
        "Couldn't save the prompt: the library could not be opened",
      );
      await session.pressKeys(KEYS.escape);
      await waitForDialogs(session, []);
    } finally {
      await lock.release();
    }

    await clickName(session, 'Try again');
    await waitFor('the stored library', async () =>
      (await cardTitles(session)).includes('Kept safe'),
    );
    assert.equal(await addPrompt(session, 'Kept after'), 'Prompt added');
    const titles = (await loadLibrary(dirs)).prompts.map((prompt) => prompt.title);
    assert.deepEqual(titles.sort(), ['Kept after', 'Kept safe']);
  });
});

describe('folders', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, []), ready: libraryLoaded });

  it('are made, renamed and recoloured in the folder editor, and offered in the prompt editor', async () => {
    const { session, dirs } = app();
    await clickText(session, 'Add folder');
    await waitForDialogs(session, ['New Folder']);
    // The name field has the focus: typing goes straight into it.
    await session.pressKeys(...'  Birds  ');
    await clickName(session, 'Colour #10b981');
    await saveScreenshot(session, 'folder-editor');
    await clickName(session, 'Save');
    await toastText(session, 'Folder created');
    await waitForDialogs(session, []);
    const stored = () => loadLibrary(dirs).then((library) => library.folders.at(-1));
    const created = await stored();
    assert.deepEqual(
      { name: created.name, color: created.color },
      { name: 'Birds', color: '#10b981' },
    );

    await clickText(session, 'Birds');
    await clickName(session, 'Edit folder');
    await waitForDialogs(session, ['Edit Folder']);
    const name = await byName(session, 'Folder name');
    await session.clear(name);
    await session.sendKeys(name, 'Songbirds');
    await clickName(session, 'Colour #6366f1');
    await clickName(session, 'Save');
    await toastText(session, 'Folder updated');
    assert.deepEqual(await stored(), { ...created, name: 'Songbirds', color: '#6366f1' });
    await byText(session, 'Songbirds');

    await clickName(session, 'Add Prompt');
    await waitForDialogs(session, ['New Prompt']);
    const choices = await session.execute(
      `return [...document.querySelector('[role=dialog]').querySelectorAll('option')].map((option) => option.textContent);`,
    );
    assert.ok(choices.includes('Songbirds'), JSON.stringify(choices));
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);

    await clickName(session, 'Edit folder');
    await waitForDialogs(session, ['Edit Folder']);
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
  });
});

describe('statistics', () => {
  const app = useApp({
    prepare: (dirs) =>
      storePrompts(dirs, [
        {
          id: 'a',
          title: 'A',
          platform: 'Midjourney',
          tags: 'sea, sky',
          rating: 5,
          favorite: true,
        },
        { id: 'b', title: 'B', platform: 'Midjourney', tags: 'sea', rating: 4, folder: 'animals' },
        {
          id: 'c',
          title: 'C',
          type: 'video',
          platform: 'Sora',
          createdAt: new Date().toISOString(),
        },
      ]),
    ready: libraryLoaded,
  });

  it('sums up the whole library', async () => {
    const { session } = app();
    await clickText(session, 'Statistics');
    await waitForDialogs(session, ['Library Statistics']);
    const regions = await session.execute(
      `return Object.fromEntries([...document.querySelectorAll('[role=dialog] section')]
         .map((section) => [section.getAttribute('aria-label'), section.textContent]));`,
    );
    assert.deepEqual(regions, {
      Total: 'Total3',
      Favorites: 'Favorites133% of library',
      'Avg Rating': 'Avg Rating4.52 rated',
      'With Image': 'With Image00% of library',
      'This week': 'This week1',
      'This month': 'This month1',
      Pinned: 'Pinned0',
      'By Platform': 'By PlatformMidjourney2Sora1',
      'By Folder': 'By FolderUncategorized2Animals1',
      'Top Tags': 'Top Tagssea2sky1',
    });
    await saveScreenshot(session, 'statistics');
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
  });
});

describe('style presets', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, []), ready: libraryLoaded });

  it('are written, saved, applied in the editor and deleted in their manager', async () => {
    const { session, dirs } = app();
    await clickText(session, 'Style Presets');
    await waitForDialogs(session, ['Style Presets']);
    await byText(session, 'No style presets yet.');
    await clickName(session, /New Style Preset/);
    // The name field has the focus.
    await session.pressKeys(...' Ink wash ');
    await session.sendKeys(await byName(session, 'Style Text'), 'bold ink, wet paper');
    await session.sendKeys(await byName(session, 'Notes (optional)'), 'for landscapes');
    await saveScreenshot(session, 'style-presets');
    await clickName(session, 'Save Preset');
    await toastText(session, 'Style preset created');
    const stored = (await loadLibrary(dirs)).stylePresets;
    assert.deepEqual(
      stored.map(({ name, styleText, notes }) => ({ name, styleText, notes })),
      [{ name: 'Ink wash', styleText: 'bold ink, wet paper', notes: 'for landscapes' }],
    );

    // Applied twice in the editor, the preset's text is appended twice.
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
    await clickName(session, 'Add Prompt');
    await session.sendKeys(await byName(session, 'Prompt'), 'a lake');
    for (let time = 0; time < 2; time++) {
      await clickName(session, 'Apply Style');
      await clickName(session, /^Ink wash/, { selector: '[role="menuitem"]' });
    }
    assert.equal(
      await session.execute(`return document.querySelector('[role=dialog] textarea').value;`),
      'a lake, bold ink, wet paper, bold ink, wet paper',
    );
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
    await clickText(session, 'Style Presets');

    await clickName(session, 'Delete Ink wash');
    await clickName(session, 'Delete', { selector: '[role="alertdialog"] button' });
    await toastText(session, 'Style preset deleted');
    await byText(session, 'No style presets yet.');
    assert.deepEqual((await loadLibrary(dirs)).stylePresets, []);
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
  });
});

describe('version history', () => {
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, [
        { id: 'cat', title: 'Cat now', promptText: 'a cat', favorite: true },
      ]);
      await storageCommand(dirs, 'save_prompt_history', {
        promptId: 'cat',
        history: [
          {
            id: 'cat',
            title: 'Cat then',
            promptText: 'an old cat',
            savedAt: '2026-05-01T15:07:00.000Z',
          },
        ],
      });
    },
    ready: libraryLoaded,
  });

  it('loads an earlier version back into the editor, stored once saved', async () => {
    const { session, dirs } = app();
    await clickText(session, 'Cat now');
    await waitForDialogs(session, ['Edit Prompt']);
    await clickName(session, 'History');
    await waitForDialogs(session, ['Edit Prompt', 'Version History']);
    await byText(session, 'an old cat');
    await saveScreenshot(session, 'version-history');
    await clickName(session, 'Restore');
    await waitForDialogs(session, ['Edit Prompt']);
    const title = await session.execute(
      `return [...document.querySelectorAll('[role=dialog] input')].map((input) => input.value);`,
    );
    assert.ok(title.includes('Cat then'), JSON.stringify(title));
    await clickName(session, 'Save Changes');
    await toastText(session, 'Prompt updated');
    const library = await loadLibrary(dirs);
    assert.deepEqual(
      library.prompts.map(({ title, favorite }) => ({ title, favorite })),
      [{ title: 'Cat then', favorite: true }],
    );
    assert.deepEqual(
      library.histories.cat.map((entry) => entry.title),
      ['Cat now', 'Cat then'],
    );
  });
});
