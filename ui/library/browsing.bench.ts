// How long the prompt list takes to recompute on 10,000 prompts, the size of a large library, and
// a search keystroke on 100,000, plain beside structured. Run with `npx vitest bench --run
// library/` (add `--project node` to skip the second run under happy-dom); it prints figures and
// fails on none. A frame is 16 ms, and a keystroke in the search box must leave most of it to
// rendering.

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
const record = (index: number, count: number): Prompt => ({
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
  variationGroup: random() < 0.1 ? `id${Math.floor(random() * count)}` : undefined,
  aspectRatio: '16:9',
  seed: Math.floor(random() * 1e9),
  createdAt: new Date(1.7e12 + random() * 3e10).toISOString(),
});
const library: Prompt[] = Array.from({ length: COUNT }, (_, index) => record(index, COUNT));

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

// The same records, ten times as many, each with a model, and one in ten with "blurry" in its
// prompt text: a structured search reads the model field, the seed, the rating and the texts.
const LARGE = 100_000;
const MODELS = ['sdxl-1.0', 'flux-dev', 'midjourney-v6', 'dall-e-3', 'sd-1.5', ''];
const large: Prompt[] = Array.from({ length: LARGE }, (_, index) => {
  const made = record(index, LARGE);
  return {
    ...made,
    promptText: random() < 0.1 ? `${made.promptText} blurry` : made.promptText,
    modelVersion: pick(MODELS),
  };
});

/** Every text typed on the way to `text`, one character a call, then the box cleared. */
const typing = (text: string) => [...Array.from(text, (_, k) => text.slice(0, k + 1)), ''];

const searches = [
  ['plain', typing(TYPED)],
  ['structured', typing('model:x seed:1-1000000 rating:>=3 -blurry')],
] as const;

// One browser each, as two windows would keep them, so neither finds the other's searches. Each
// types its text once before it is timed: every keystroke then finds its search remembered, as
// typing back and forth does.
describe('a search keystroke on 100,000 prompts, typed before: plain beside structured', () => {
  for (const [name, typed] of searches) {
    const kept = new Browser(compare);
    for (const text of typed) kept.visiblePrompts(large, view('newest', text));
    let next = 0;
    bench(name, () => {
      kept.visiblePrompts(large, view('newest', typed[next++ % typed.length] ?? ''));
    });
  }
});

// Before each time the text is typed, a prompt's notes are edited: the new library array lets go
// of every search remembered (the view before the search stays, as the edit changes no filter
// or order), so each keystroke searches as when first typed. The copy and the edit are shared
// out over the text's keystrokes, the same for both.
describe('a search keystroke on 100,000 prompts, typed afresh: plain beside structured', () => {
  for (const [name, typed] of searches) {
    const kept = new Browser(compare);
    // The texts of the records are made once per record, as in a session: not timed.
    kept.visiblePrompts(large, view('newest', typed[typed.length - 2] ?? ''));
    let prompts = large;
    let next = 0;
    bench(name, () => {
      const at = next++ % typed.length;
      if (at === 0) {
        prompts = [...large];
        prompts[5] = { ...(large[5] as Prompt), notes: `edited ${next}` };
      }
      kept.visiblePrompts(prompts, view('newest', typed[at] ?? ''));
    });
  }
});
