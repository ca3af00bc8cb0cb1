// The search box read as terms in the real window: a structured search typed key by key shows the
// cards that match every term, a prompt's stored history reaches the search from the library
// index, and a term the search cannot read is named under the box instead of emptying the grid.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { storageCommand, storePrompts } from './library.mjs';
import { byName, byText, cardTitles, clickName, saveScreenshot } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS, waitFor } from './webdriver.mjs';

const at = (day) => `2026-10-${String(day).padStart(2, '0')}T10:00:00.000Z`;
const LIBRARY = [
  {
    id: 'fox',
    title: 'Red fox',
    promptText: 'a red fox in fresh snow',
    notes: 'came out blurry',
    modelVersion: 'SDXL 1.0',
    seed: 1234,
    rating: 4,
    createdAt: at(1),
  },
  {
    id: 'owl',
    title: 'Barn owl',
    promptText: 'owl at night',
    modelVersion: 'sdxl-turbo',
    seed: 99,
    rating: 5,
    createdAt: at(2),
  },
  {
    id: 'tea',
    title: 'Green tea',
    promptText: 'a cup of tea',
    modelVersion: 'SDXL 1.0',
    seed: 5_000_000,
    rating: 3,
    createdAt: at(3),
  },
  {
    id: 'cat',
    title: 'Cat nap',
    promptText: 'a sleepy cat',
    modelVersion: 'flux',
    seed: 7,
    rating: 5,
    createdAt: at(4),
  },
];

/** Waits until the grid shows exactly these cards, in this order. */
function cardsShown(session, titles) {
  return waitFor(`the cards ${titles.join(', ')}`, async () => {
    const shown = await cardTitles(session);
    return JSON.stringify(shown) === JSON.stringify(titles) ? shown : null;
  });
}

/** The text under the search box that names what the search left out. */
function hintText(session) {
  return session.execute(
    `const box = document.querySelector('[aria-label="Search prompts"]');
     return document.getElementById(box.getAttribute('aria-describedby')).textContent;`,
  );
}

describe('searching by field', () => {
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, LIBRARY);
      await storageCommand(dirs, 'add_prompt_history_entry', {
        promptId: 'cat',
        entry: { ...LIBRARY[3], title: 'Cat', savedAt: at(5) },
      });
    },
    ready: (session) => byText(session, '4 prompts'),
  });

  it('shows the cards that match every term typed, and names a term it cannot read', async () => {
    const { session } = app();
    const box = await byName(session, 'Search prompts');
    // Typed key by key, as a person types: every prefix of it is searched on the way.
    await session.sendKeys(box, 'model:sdxl seed:1-1000000 rating:>=3 -blurry');
    await cardsShown(session, ['Barn owl']);
    assert.equal(await hintText(session), '');
    await saveScreenshot(session, 'search-structured');

    await clickName(session, 'Clear search');
    await session.sendKeys(box, 'has:history OR seed:1234 rating:>9');
    await cardsShown(session, ['Cat nap', 'Red fox']);
    assert.equal(
      await hintText(session),
      'Left out of the search: rating:>9 (rating takes 0 to 5, >=N or <=N)',
    );
    await saveScreenshot(session, 'search-left-out');

    await clickName(session, 'Search syntax');
    await byName(session, 'Search syntax', { selector: '[role="dialog"]' });
    await saveScreenshot(session, 'search-syntax');
    await session.pressKeys(KEYS.escape);
    await waitFor('the syntax panel to close', async () =>
      (await session.execute(`return document.querySelector('[role="dialog"]') === null;`))
        ? true
        : null,
    );
    await clickName(session, 'Clear search');
    await cardsShown(session, ['Cat nap', 'Green tea', 'Barn owl', 'Red fox']);
  });
});
