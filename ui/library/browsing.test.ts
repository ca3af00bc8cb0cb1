import { describe, expect, it } from 'vitest';

import { replaceById } from '../model/listEdits';
import type { Prompt } from '../model/records';
import { seeded } from './testing/seeded';
import { Browser, variationCount, visiblePrompts, type Compare, type ViewState } from './browsing';
import { LibraryCounts } from './libraryCounts';

const compare = new Intl.Collator('en').compare;

const ALL: ViewState = {
  activeFolder: 'all',
  searchText: '',
  activeTags: new Set(),
  tagMode: 'or',
  variationGroup: null,
  typeFilter: 'all',
  sortBy: 'none',
};

/** The ids of the prompts shown by a view that differs from ALL in the given members. */
function shown(prompts: Prompt[], view: Partial<ViewState>): string[] {
  return visiblePrompts(prompts, { ...ALL, ...view }, compare).map((prompt) => prompt.id);
}

function library(fields: Partial<Prompt>[]): Prompt[] {
  return fields.map((field, index) => ({ id: `p${index}`, ...field }));
}

describe('visiblePrompts filters', () => {
  it('searches title, text, tags, notes and platform, ignoring case, and nothing else', () => {
    const cases: [Partial<Prompt>, boolean][] = [
      [{ title: 'Black cat' }, true],
      [{ promptText: 'a CAT on a mat' }, true],
      [{ tags: 'animals, Cats' }, true],
      [{ notes: 'cathedral light' }, true],
      [{ platform: 'Catalyst' }, true],
      [{ negativePrompt: 'cat' }, false],
      [{ folder: 'cat' }, false],
      [{ modelVersion: 'cat', aspectRatio: 'cat', cameraMotion: ['cat'] }, false],
      [{ title: 'Black dog' }, false],
    ];
    const prompts = library(cases.map(([fields]) => fields));
    const expected = prompts.filter((_, k) => cases[k]?.[1]).map((prompt) => prompt.id);
    expect(shown(prompts, { searchText: 'CAT' })).toEqual(expected);
  });

  it('treats blank search as none and keeps the spaces of a real one', () => {
    const prompts = library([
      { title: 'a cat sat' },
      { title: 'black cat' },
      { title: 'catalogue' },
      { promptText: 'cat  ' },
      { notes: 'a cat\u0000 in notes', platform: 'x' },
    ]);
    const cases: [string, string[]][] = [
      ['   ', ['p0', 'p1', 'p2', 'p3', 'p4']],
      ['cat ', ['p0', 'p3']],
      [' cat', ['p0', 'p1', 'p4']],
      // A pasted NUL finds no text across two fields, only one that holds it.
      ['sat\u0000', []],
      ['cat\u0000', ['p4']],
    ];
    for (const [searchText, ids] of cases) {
      expect(shown(prompts, { searchText }), searchText).toEqual(ids);
    }
  });

  it('matches tags exactly, case included, in "or" and "and" modes', () => {
    const prompts = library([
      { tags: 'cat' },
      { tags: 'Cat, night' },
      { tags: ' night ,Cat,,' },
      { tags: 'night' },
      {},
    ]);
    const cases: [string[], ViewState['tagMode'], string[]][] = [
      [['Cat'], 'or', ['p1', 'p2']],
      [['cat'], 'and', ['p0']],
      [['Cat', 'night'], 'or', ['p1', 'p2', 'p3']],
      [['Cat', 'night'], 'and', ['p1', 'p2']],
      [['Cat', 'cat'], 'and', []],
    ];
    for (const [tags, tagMode, ids] of cases) {
      const view = { activeTags: new Set(tags), tagMode };
      expect(shown(prompts, view), `${tags} ${tagMode}`).toEqual(ids);
    }
  });

  it('lists anything not typed "video" under image, and only "video" under video', () => {
    const prompts = library([{}, { type: 'image' }, { type: 'video' }, { type: 'Video' }]);
    const cases: [ViewState['typeFilter'], string[]][] = [
      ['all', ['p0', 'p1', 'p2', 'p3']],
      ['image', ['p0', 'p1', 'p3']],
      ['video', ['p2']],
    ];
    for (const [typeFilter, ids] of cases) expect(shown(prompts, { typeFilter })).toEqual(ids);
  });

  it('shows a variation group, members and the prompt it is named after, within the folder', () => {
    const prompts = library([
      { folder: 'f1' },
      { folder: 'f1', variationGroup: 'p0' },
      { folder: 'f2', variationGroup: 'p0', favorite: true },
      { folder: 'f1' },
      { folder: 'f1', variationGroup: 'p3' },
    ]);
    const cases: [string, string[]][] = [
      ['all', ['p0', 'p1', 'p2']],
      ['f1', ['p0', 'p1']],
      ['favorites', ['p2']],
      ['f3', []],
    ];
    for (const [activeFolder, ids] of cases) {
      expect(shown(prompts, { activeFolder, variationGroup: 'p0' }), activeFolder).toEqual(ids);
    }
  });
});

describe('visiblePrompts order', () => {
  it('puts pinned first, then orders stably by the chosen order', () => {
    const prompts = library([
      { title: 'b', createdAt: '2025-01-02T00:00:00.000Z', rating: 3 },
      { title: 'a', rating: 3 },
      { createdAt: '2025-01-03T00:00:00.000Z', pinned: true },
      { title: 'c', createdAt: '2025-01-01T00:00:00.000Z', rating: 5 },
      { title: 'a', createdAt: '2025-01-03T00:00:00.000Z', pinned: true, rating: 1 },
      { title: '', pinned: false },
    ]);
    const cases: [string, string[]][] = [
      ['newest', ['p2', 'p4', 'p0', 'p3', 'p1', 'p5']],
      ['oldest', ['p2', 'p4', 'p1', 'p5', 'p3', 'p0']],
      // A pinned unrated prompt stands above a five-star one; equal ratings keep library order.
      ['rating', ['p4', 'p2', 'p3', 'p0', 'p1', 'p5']],
      // Untitled first, among the pinned and among the others.
      ['alpha', ['p2', 'p4', 'p5', 'p1', 'p0', 'p3']],
      ['size', ['p2', 'p4', 'p0', 'p1', 'p3', 'p5']],
    ];
    for (const [sortBy, ids] of cases) expect(shown(prompts, { sortBy }), sortBy).toEqual(ids);
  });

  it('sorts titles by the collation, so case and accents sort together', () => {
    const titles = ['beta', 'Álpha', 'Beta', 'alpha', 'Alpha', 'bèta'];
    const sorted = shown(library(titles.map((title) => ({ title }))), { sortBy: 'alpha' });
    const firstLetters = sorted.map((id) => titles[Number(id.slice(1))]?.normalize('NFD')[0]);
    const letters = firstLetters.map((letter) => letter?.toLowerCase());
    expect(letters).toEqual(['a', 'a', 'a', 'b', 'b', 'b']);
  });

  it('agrees with a plain comparator sort across random libraries, edits and collators', () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)] as T;
    const words = ['', 'Zoë', 'zoe', 'apple', 'Apple', 'émile', 'Emile', 'b', undefined];
    const times = ['', '2024-05-01T10:00:00.000Z', '2024-05-01T09:00:00.000Z', undefined];
    let prompts: Prompt[] = [];
    for (let round = 0; round < 40; round++) {
      // Grow and edit the library between calls, so remembered ranks meet unseen values.
      prompts = [...prompts, ...library([{}, {}])].map((prompt, index) => ({
        ...prompt,
        id: `p${index}`,
        title: random() < 0.3 ? `${pick(words)}${round}` : pick(words),
        createdAt: pick(times),
        rating: pick([undefined, 0, 2, 5, Number.NaN]),
        pinned: random() < 0.2,
      }));
      const collate = round % 2 === 0 ? compare : new Intl.Collator('sv').compare;
      for (const sortBy of ['newest', 'oldest', 'rating', 'alpha']) {
        const key = (prompt: Prompt): [string, string] =>
          sortBy === 'alpha' ? [prompt.title ?? '', ''] : ['', prompt.createdAt ?? ''];
        const rated = ({ rating = 0 }: Prompt) => (Number.isNaN(rating) ? 0 : rating);
        const expected = [...prompts].sort(
          (a, b) =>
            Number(b.pinned === true) - Number(a.pinned === true) ||
            (sortBy === 'rating' ? rated(b) - rated(a) : 0) ||
            (sortBy === 'newest' ? collate(key(b)[1], key(a)[1]) : 0) ||
            (sortBy === 'oldest' ? collate(key(a)[1], key(b)[1]) : 0) ||
            (sortBy === 'alpha' ? collate(key(a)[0], key(b)[0]) : 0),
        );
        const actual = visiblePrompts(prompts, { ...ALL, sortBy }, collate);
        expect(
          actual.map((prompt) => prompt.id),
          `${round} ${sortBy}`,
        ).toEqual(expected.map((prompt) => prompt.id));
      }
    }
  });
});

describe('visiblePrompts across calls', () => {
  // What the list should show, worked out the long way: each filter in turn, then a stable sort.
  function reference(prompts: readonly Prompt[], view: ViewState, collate: Compare): Prompt[] {
    const { activeFolder, activeTags, tagMode, variationGroup, typeFilter, sortBy } = view;
    const needle = view.searchText.toLowerCase();
    const tagsOf = (prompt: Prompt) => (prompt.tags ?? '').split(',').map((tag) => tag.trim());
    const rated = ({ rating = 0 }: Prompt) => (Number.isNaN(rating) ? 0 : rating);
    const order: Record<string, (a: Prompt, b: Prompt) => number> = {
      newest: (a, b) => collate(b.createdAt ?? '', a.createdAt ?? ''),
      oldest: (a, b) => collate(a.createdAt ?? '', b.createdAt ?? ''),
      rating: (a, b) => rated(b) - rated(a),
      alpha: (a, b) => collate(a.title ?? '', b.title ?? ''),
    };
    return prompts
      .filter((prompt) =>
        activeFolder === 'favorites'
          ? prompt.favorite === true
          : activeFolder === 'all' || prompt.folder === activeFolder,
      )
      .filter(
        (prompt) =>
          view.searchText.trim() === '' ||
          [prompt.title, prompt.promptText, prompt.tags, prompt.notes, prompt.platform].some(
            (field) => (field ?? '').toLowerCase().includes(needle),
          ),
      )
      .filter((prompt) => {
        const own = tagsOf(prompt);
        const wanted = [...activeTags];
        if (wanted.length === 0) return true;
        return tagMode === 'and'
          ? wanted.every((tag) => own.includes(tag))
          : wanted.some((tag) => own.includes(tag));
      })
      .filter(
        (prompt) =>
          variationGroup === null ||
          prompt.variationGroup === variationGroup ||
          prompt.id === variationGroup,
      )
      .filter(
        (prompt) => typeFilter === 'all' || (prompt.type === 'video') === (typeFilter === 'video'),
      )
      .sort(
        (a, b) =>
          Number(b.pinned === true) - Number(a.pinned === true) || (order[sortBy]?.(a, b) ?? 0),
      );
  }

  it('gives what filtering, sorting and counting from scratch give, whatever changed between calls', () => {
    const random = seeded(20250611);
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)] as T;
    // Some sort apart under a Swedish collation: å, ä and ö come after z there.
    const words = ['cat', 'Cat', 'catalogue', 'dog', 'Émile', 'émile', 'Åsa', 'ängel', 'zoë', ''];
    const fieldValues: Record<string, Prompt[string][]> = {
      type: ['image', 'video', 'Video', undefined],
      title: [...words, undefined],
      promptText: ['a cat on a mat', 'DOG at night', 'zoë and émile', '', undefined],
      tags: ['', 'cat', 'Cat, night', ' night ,cat,,', 'dog, cat', undefined],
      notes: ['cathedral light', 'a dog', undefined],
      platform: ['Catalyst', 'Runway', undefined],
      folder: ['f1', 'f2', undefined],
      favorite: [true, false, undefined],
      pinned: [true, false, false, undefined],
      rating: [0, 2, 5, Number.NaN, undefined],
      variationGroup: ['p0', 'p1', 'g', undefined, undefined],
      createdAt: ['', '2024-05-01T09:00:00.000Z', '2024-05-01T10:00:00.000Z', undefined],
    };
    const fields = Object.entries(fieldValues);
    let ids = 0;
    const record = (): Prompt => {
      const prompt: Prompt = { id: `p${ids++}` };
      for (const [field, values] of fields) prompt[field] = pick(values);
      return prompt;
    };
    /** An edited copy: records are versions, never changed in place. */
    const edited = (prompt: Prompt): Prompt => {
      const [field, values] = pick([...fields, ['id', ['p0', 'p1', 'g', `p${ids++}`]] as const]);
      return { ...prompt, [field]: pick(values) };
    };
    const collators = [compare, new Intl.Collator('sv').compare];

    let prompts = Array.from({ length: 30 }, record);
    let collate = compare;
    let view: ViewState = { ...ALL };
    const counts = { searches: 0, shown: 0 };
    // One browser and one tally for the session's collation, as a controller keeps them.
    const browsers = new Map<Compare, Browser>();
    const tally = new LibraryCounts();
    let shown: Prompt[] = [];
    // Changes land on the prompts in view as often as on all the others.
    const someRecord = () => pick(random() < 0.5 && shown.length > 0 ? shown : prompts);
    const check = (library: Prompt[], shownView: ViewState, label: string) => {
      const place = new Map(library.map((prompt, index) => [prompt, index]));
      const positions = (list: readonly Prompt[]) => list.map((prompt) => place.get(prompt));
      if (!browsers.has(collate)) browsers.set(collate, new Browser(collate));
      const actual = (browsers.get(collate) as Browser).visiblePrompts(library, shownView);
      expect(positions(actual), label).toEqual(positions(reference(library, shownView, collate)));
      if (library === prompts) {
        const fresh = new LibraryCounts(library).of(library);
        expect(tally.of(library), label).toEqual(fresh);
      }
      if (library === prompts) shown = [...actual];
      if (shownView.searchText.trim() !== '') {
        counts.searches++;
        if (actual.length > 0) counts.shown++;
      }
    };

    for (let step = 0; step < 3000; step++) {
      const roll = random();
      let change: string;
      if (roll < 0.4) {
        // Mostly typing on towards a word the library holds, so searches narrow and widen.
        const text = view.searchText;
        const word = pick(['cat', 'catalogue', 'a cat on', 'Dog at night', 'émile', 'Zoë', 'ne']);
        const onwards = word.toLowerCase().startsWith(text.toLowerCase())
          ? word.slice(0, text.length + 1)
          : word;
        const typed = pick([
          onwards,
          onwards,
          text + pick([...'catdoge ëNZ']),
          text.slice(0, -1),
          text.slice(1),
          pick(words),
          '',
          '  ',
        ]);
        change = `search ${JSON.stringify(typed)}`;
        view = { ...view, searchText: typed };
      } else if (roll < 0.55) {
        const tags = [
          ...new Set(
            Array.from({ length: pick([0, 0, 1, 2, 3]) }, () =>
              pick(['cat', 'Cat', 'night', 'dog']),
            ),
          ),
        ];
        const filters: Partial<ViewState>[] = [
          { activeFolder: pick(['all', 'all', 'all', 'favorites', 'f1', 'f2', 'f3']) },
          // A new set each time, in any order: the view compares what it holds.
          { activeTags: new Set(tags) },
          { tagMode: pick(['or', 'and'] as const) },
          { variationGroup: pick([null, null, null, 'p0', 'g']) },
          { typeFilter: pick(['all', 'all', 'image', 'video'] as const) },
          { sortBy: pick(['newest', 'oldest', 'rating', 'alpha', 'none']) },
        ];
        const filter = pick(filters);
        change = `view ${Object.keys(filter).join()}`;
        view = { ...view, ...filter };
      } else if (roll < 0.67) {
        // A new library array with edited copies, as the controller makes after every change;
        // half of them say which places they replaced, as the controller's edits do.
        const changed = new Set([someRecord(), someRecord()]);
        const edit = (prompt: Prompt) => (changed.has(prompt) ? edited(prompt) : prompt);
        const said = random() < 0.5;
        const changedIds = new Set([...changed].map((prompt) => prompt.id));
        prompts = said ? replaceById(prompts, changedIds, edit) : prompts.map(edit);
        change = said ? 'records edited, their places said' : 'records edited';
      } else if (roll < 0.9) {
        // Prompts added at the top or the end, taken out, or moved.
        const next = [...prompts];
        const at = next.indexOf(someRecord());
        const changes = [
          () => next.unshift(record()),
          () => next.push(record(), record()),
          () => next.splice(at, 1, record()),
          () => next.splice(at, 2, ...next.slice(at, at + 2).reverse()),
        ];
        // Never empty, so a record can still be picked to edit.
        if (next.length > 1) changes.push(() => next.splice(at, 1));
        pick(changes)();
        change = 'library changed';
        prompts = next;
      } else if (roll < 0.95) {
        change = 'collator';
        collate = pick(collators);
      } else {
        // Another caller, with a library and view of its own, in between.
        const elsewhere = Array.from({ length: 5 }, record);
        check(elsewhere, { ...view, searchText: pick(words) }, `${step} another caller`);
        continue;
      }
      check(prompts, view, `${step} ${change}`);
    }
    // The sequence reached what it is for: many of its searches show prompts.
    expect(counts.shown).toBeGreaterThan(counts.searches / 5);
  });
});

describe('sorting by creation time', () => {
  it.each(['en', 'sv', 'de', 'tr', 'ja', 'ar', 'th', 'hi'])(
    'orders timestamps as the %s collation does',
    (locale) => {
      const random = seeded(7);
      const stamps = Array.from({ length: 300 }, () =>
        new Date(Date.UTC(1990, 0, 1) + Math.floor(random() * 2e12)).toISOString(),
      );
      const prompts = library([...stamps.map((createdAt) => ({ createdAt })), { createdAt: '' }]);
      const collate = new Intl.Collator(locale).compare;
      const expected = [...prompts]
        .sort((a, b) => collate(b.createdAt ?? '', a.createdAt ?? ''))
        .map((prompt) => prompt.id);
      expect(
        visiblePrompts(prompts, { ...ALL, sortBy: 'newest' }, collate).map((prompt) => prompt.id),
      ).toEqual(expected);
    },
  );
});

describe('counts', () => {
  const prompts = library([
    { folder: 'f1', favorite: true, tags: 'night, cat', type: 'video', variationGroup: 'g' },
    { folder: 'f1', tags: 'dog, cat, dog', variationGroup: 'g' },
    { folder: 'f2', favorite: true, tags: 'sun, night' },
    { tags: 'moon' },
  ]);

  it('counts folders over the whole library, whatever the view shows', () => {
    expect(shown(prompts, { searchText: 'sun', typeFilter: 'video' })).toEqual([]);
    const counts = Object.fromEntries(new LibraryCounts(prompts).of(prompts).folderCounts);
    expect(counts).toEqual({ all: 4, favorites: 2, f1: 2, f2: 1 });
  });

  it('counts every listing of a tag, most frequent first, ties by first appearance', () => {
    expect(new LibraryCounts(prompts).of(prompts).tagCounts).toEqual([
      ['night', 2],
      ['cat', 2],
      ['dog', 2],
      ['sun', 1],
      ['moon', 1],
    ]);
  });

  it('sizes variation groups and reports 0 for prompts outside one', () => {
    const sizes = new LibraryCounts(prompts).of(prompts).variationSizes;
    expect(prompts.map((prompt) => variationCount(sizes, prompt))).toEqual([2, 2, 0, 0]);
  });
});
