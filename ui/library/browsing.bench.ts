// How long the prompt list takes to recompute on 10,000 prompts, the size of a large library.
// Run with `npx vitest bench --run library/` (add `--project node` to skip the second run under
// happy-dom); it prints figures and fails on none. A frame is 16 ms, and a keystroke in the
// search box must leave most of it to rendering.

import { bench, describe } from 'vitest';

import type { Prompt } from '../model/records';
import { Browser, type ViewState } from './browsing';
import { seeded } from './testing/seeded';

const COUNT = 10_000;
const compare = new Intl.Collator(undefined).compare;
/** One browser, as the controller keeps one for the session. */
const browser = new Browser(compare);

const random = seeded(42);
const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)] as T;
const WORDS = (
  'portrait cat dog forest neon city golden hour watercolor cinematic soft light mist ' +
  'mountain river ocean sunset vintage film grain macro bokeh dramatic studio pastel Élan ' +
  'ünder café night rain street market dragon castle garden flower robot astronaut'
).split(' ');
const TAGS = ['cat', 'Cat', 'portrait', 'landscape', 'neon', 'film', 'macro', 'fantasy', 'food'];
const words = (count: number) => Array.from({ length: count }, () => pick(WORDS)).join(' ');

// About 1 KB a record: a long prompt text, notes and the usual settings.
const library: Prompt[] = Array.from({ length: COUNT }, (_, index) => ({
  id: `id${index}`,
  type: random() < 0.2 ? 'video' : 'image',
  title: random() < 0.05 ? '' : `${pick(WORDS)} ${words(3)}`,
  promptText: words(90),
  negativePrompt: words(12),
  folder: pick(['animals', 'florals', 'people', 'food', 'transport']),
  tags: random() < 0.3 ? [pick(TAGS), pick(TAGS), pick(TAGS)].join(', ') : '',
  platform: pick(['Midjourney', 'DALL·E', 'Runway', '']),
  notes: words(15),
  rating: Math.floor(random() * 6),
  favorite: random() < 0.1,
  pinned: random() < 0.02,
  variationGroup: random() < 0.1 ? `id${Math.floor(random() * COUNT)}` : undefined,
  aspectRatio: '16:9',
  seed: Math.floor(random() * 1e9),
  createdAt: new Date(1.7e12 + random() * 3e10).toISOString(),
}));

const bytes = JSON.stringify(library).length / COUNT;
console.log(`${COUNT} prompts, ${Math.round(bytes)} bytes a record as JSON`);

// The search box as it is typed into, one character a call, then cleared.
const TYPED = 'portrait of a cat';
const keystrokes = [...Array.from(TYPED, (_, k) => TYPED.slice(0, k + 1)), ''];
const view = (sortBy: string, searchText: string): ViewState => ({
  activeFolder: 'all',
  searchText,
  activeTags: new Set(),
  tagMode: 'or',
  variationGroup: null,
  typeFilter: 'all',
  sortBy,
});

describe('a search keystroke on 10,000 prompts', () => {
  for (const sortBy of ['newest', 'oldest', 'rating', 'alpha']) {
    let next = 0;
    bench(sortBy, () => {
      browser.visiblePrompts(library, view(sortBy, keystrokes[next++ % keystrokes.length] ?? ''));
    });
  }
});

describe('the whole library on 10,000 prompts (no search: every prompt sorted)', () => {
  for (const sortBy of ['newest', 'alpha']) {
    bench(sortBy, () => {
      browser.visiblePrompts(library, view(sortBy, ''));
    });
  }
});

// Each edit makes a new library array, so the remembered view is filtered and sorted anew; of
// the search text, only the edited prompt's is read again.
describe('a search keystroke on 10,000 prompts just after an edit', () => {
  for (const sortBy of ['newest', 'alpha']) {
    let next = 0;
    bench(sortBy, () => {
      const edited = [...library];
      edited[5] = { ...library[5], id: 'id5', pinned: next % 2 === 0 };
      browser.visiblePrompts(edited, view(sortBy, keystrokes[next++ % keystrokes.length] ?? ''));
    });
  }
});

// After an edit the library holds a title never ranked before, so the titles are collated anew.
describe('the first sort by title after a title is edited', () => {
  let edits = 0;
  bench('alpha', () => {
    const edited = [...library];
    edited[0] = { ...library[0], id: 'id0', title: `renamed ${edits++}` };
    browser.visiblePrompts(edited, view('alpha', ''));
  });
});
