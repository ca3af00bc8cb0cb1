// Tags across the library as a person fixes them: the Tags manager renames, merges and deletes a
// tag everywhere; selection mode adds and removes tags; the editor's tags field offers the
// library's tags, used with the keyboard alone. What each wrote is read back from the database.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { loadLibrary, storePrompts } from './library.mjs';
import {
  byName,
  clickName,
  clickOnCard,
  libraryLoaded,
  saveScreenshot,
  toastText,
  waitForDialogs,
  within,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS, waitFor } from './webdriver.mjs';

const at = (day) => `2026-10-${String(day).padStart(2, '0')}T10:00:00.000Z`;
const LIBRARY = [
  {
    id: 'fox',
    title: 'Red fox',
    tags: 'animals, watercolour',
    folder: 'animals',
    createdAt: at(1),
  },
  { id: 'owl', title: 'Barn owl', tags: 'animals, watercolor, night', createdAt: at(2) },
  { id: 'tea', title: 'Green tea', tags: 'food, watercolour, watercolor', createdAt: at(3) },
  { id: 'cat', title: 'Cat nap', tags: 'cats', folder: 'food', createdAt: at(4) },
];

/** The stored tags of each prompt, by id. */
async function storedTags(dirs) {
  const { prompts } = await loadLibrary(dirs);
  return Object.fromEntries(prompts.map((prompt) => [prompt.id, prompt.tags]));
}

function waitForTags(dirs, expected) {
  return waitFor(`the stored tags ${JSON.stringify(expected)}`, async () => {
    const tags = await storedTags(dirs);
    return Object.entries(expected).every(([id, value]) => tags[id] === value) ? tags : null;
  });
}

/** The rows of the Tags manager as they read: name and count. */
function managerRows(session) {
  return session.execute(
    `return [...document.querySelectorAll('[role="dialog"] li')].map((row) => row.innerText.replace(/\\s+/g, ' ').trim());`,
  );
}

describe('the Tags manager', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, LIBRARY), ready: libraryLoaded });

  it('renames a tag everywhere, a change of case included', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Tags', { selector: 'aside button' });
    await waitForDialogs(session, ['Tags']);
    assert.deepEqual(await managerRows(session), [
      'animals 2 prompts',
      'watercolor 2 prompts',
      'watercolour 2 prompts',
      'cats 1 prompt',
      'food 1 prompt',
      'night 1 prompt',
    ]);
    await clickName(session, 'Rename animals');
    const field = await byName(session, 'New name for animals');
    await session.execute('arguments[0].select();', [field]);
    await session.sendKeys(field, `Animals${KEYS.enter}`);
    await toastText(session, 'Renamed tag "animals" to "Animals": 2 prompts');
    await waitForTags(dirs, { fox: 'Animals, watercolour', owl: 'Animals, watercolor, night' });
    await saveScreenshot(session, 'tags-manager');
  });

  it('merges a tag into another after saying how many prompts change, keeping it once', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Rename watercolour');
    const field = await byName(session, 'New name for watercolour');
    await session.execute('arguments[0].select();', [field]);
    await session.sendKeys(field, `watercolor${KEYS.enter}`);
    await waitForDialogs(session, [
      'Tags',
      'Merge the tag "watercolour" into "watercolor"? This changes 2 prompts.',
    ]);
    await clickName(session, 'Merge', { selector: '[role="alertdialog"] button' });
    await toastText(session, 'Merged "watercolour" into "watercolor": 2 prompts');
    await waitForTags(dirs, {
      fox: 'Animals, watercolor',
      owl: 'Animals, watercolor, night',
      tea: 'food, watercolor',
    });
  });

  it('deletes a tag from every prompt after a question', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Delete night');
    await waitForDialogs(session, [
      'Tags',
      `Remove the tag "night" from 1 prompt? This can't be undone.`,
    ]);
    await clickName(session, 'Delete', { selector: '[role="alertdialog"] button' });
    await toastText(session, 'Removed tag "night" from 1 prompt');
    await waitForTags(dirs, { owl: 'Animals, watercolor' });
    assert.deepEqual(await managerRows(session), [
      'watercolor 3 prompts',
      'Animals 2 prompts',
      'cats 1 prompt',
      'food 1 prompt',
    ]);
  });
});

describe('tags of the selected prompts', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, LIBRARY), ready: libraryLoaded });

  it('adds tags to prompts of two folders and removes one, each in one step', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Select prompts for CSV export');
    await clickOnCard(session, 'Red fox', 'Select Red fox');
    await clickOnCard(session, 'Cat nap', 'Select Cat nap');
    await clickName(session, 'Add Tags…');
    await waitForDialogs(session, ['Add Tags']);
    await session.sendKeys(await byName(session, 'Tags', { selector: 'input' }), 'sketch, cozy');
    await clickName(session, 'Add', { selector: '[role="dialog"] button' });
    await toastText(session, 'Added 2 tags to 2 prompts');
    await waitForTags(dirs, {
      fox: 'animals, watercolour, sketch, cozy',
      cat: 'cats, sketch, cozy',
      owl: 'animals, watercolor, night',
    });

    await clickName(session, 'Select prompts for CSV export');
    await clickOnCard(session, 'Red fox', 'Select Red fox');
    await clickOnCard(session, 'Barn owl', 'Select Barn owl');
    await clickName(session, 'Remove Tags…');
    await session.sendKeys(await byName(session, 'Tags', { selector: 'input' }), 'animals');
    await clickName(session, 'Remove', { selector: '[role="dialog"] button' });
    await toastText(session, 'Removed tag "animals" from 2 prompts');
    await waitForTags(dirs, { fox: 'watercolour, sketch, cozy', owl: 'watercolor, night' });
  });
});

describe("the editor's tags field", () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, LIBRARY), ready: libraryLoaded });

  it('offers the library tags as they are typed and takes one with the keyboard alone', async () => {
    const { session, dirs } = app();
    await session.pressKeys('n');
    await waitForDialogs(session, ['New Prompt']);
    const title = await byName(session, 'Title');
    await session.sendKeys(title, 'Koi pond');
    const tags = await byName(session, 'Tags (comma-separated)');
    await session.execute('arguments[0].focus();', [tags]);
    await session.pressKeys('w', 'a', 't');
    const offered = () =>
      session.execute(
        `return [...document.querySelectorAll('[role="listbox"] [role="option"]')].map((o) => o.textContent);`,
      );
    await waitFor('the offered tags', async () =>
      JSON.stringify(await offered()) === '["watercolour","watercolor"]' ? true : null,
    );
    await session.pressKeys(KEYS.down, KEYS.down, KEYS.enter);
    assert.equal(await session.execute('return arguments[0].value;', [tags]), 'watercolor, ');
    // Escape closes the list alone, and the editor stays open.
    await session.pressKeys('c', 'a');
    await waitFor('the offered tags', async () => ((await offered()).length === 1 ? true : null));
    await saveScreenshot(session, 'tags-autocomplete');
    await session.pressKeys(KEYS.escape);
    await waitFor('the list to close', async () => ((await offered()).length === 0 ? true : null));
    await waitForDialogs(session, ['New Prompt']);
    await session.pressKeys(KEYS.backspace, KEYS.backspace);
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');
    const { prompts } = await loadLibrary(dirs);
    assert.equal(prompts.find((prompt) => prompt.title === 'Koi pond').tags, 'watercolor');
  });
});
