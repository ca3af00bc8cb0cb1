import { describe, expect, it } from 'vitest';

import { DEFAULT_FOLDERS } from '../model/catalogues';
import type { Folder, Prompt } from '../model/records';
import { Browser, visiblePrompts, type ViewState } from './browsing';
import type { SearchContext } from './promptSearch';
import { parseSearch, type Term } from './searchQuery';
import { seeded } from './testing/seeded';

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

/** A time in the local calendar, as records hold times: dates are searched in that calendar. */
const local = (...parts: [number, number, number, number, number]) =>
  new Date(parts[0], parts[1] - 1, parts[2], parts[3], parts[4]).toISOString();

const LIBRARY: Prompt[] = [
  {
    id: 'cat',
    type: 'image',
    title: 'Black cat',
    promptText: 'a black cat at golden hour, 16:9',
    negativePrompt: 'blurry, lowres',
    tags: 'cat, night',
    notes: 'from http://x.org, cat:1.2',
    platform: 'Midjourney',
    modelVersion: 'v6',
    folder: 'f1',
    favorite: true,
    rating: 5,
    seed: 42,
    image: 'data:image/png;base64,AA==',
    createdAt: local(2025, 1, 31, 23, 30),
    updatedAt: local(2025, 2, 1, 0, 30),
  },
  {
    id: 'dog',
    type: 'image',
    title: 'Dog in rain',
    promptText: 'a wet dog --ar 3:2, seed -1',
    negativePrompt: 'cat',
    tags: 'Dog, night',
    notes: 'sdxl on a 5" screen',
    platform: 'Stable Diffusion',
    modelVersion: 'SDXL 1.0',
    folder: 'f2',
    pinned: true,
    rating: 2,
    seed: 1000,
    // Its file is gone: the card shows "No image".
    image: '/pictures?id=dog&kind=image&missing=1',
    createdAt: local(2025, 3, 15, 12, 0),
  },
  {
    id: 'clip',
    type: 'video',
    title: 'Golden hour clip',
    promptText: 'waves - slow',
    tags: 'ocean',
    platform: 'Runway',
    modelVersion: 'gen-3',
    folder: 'deleted',
    seed: 7,
    startFrame: null,
    endFrame: 'data:image/png;base64,AA==',
    createdAt: local(2024, 12, 31, 23, 59),
  },
  // Not a video: its start frame is no picture of it.
  {
    id: 'bare',
    type: 'Video',
    title: 'Untitled',
    image: null,
    startFrame: 'data:image/png;base64,AA==',
  },
];

const CONTEXT: SearchContext = {
  folders: [
    ...DEFAULT_FOLDERS,
    { id: 'f1', name: 'Animals' },
    { id: 'f2', name: 'Pets & Co' },
  ] as Folder[],
  promptsWithHistory: new Set(['clip', 'bare']),
};

/** The ids of the prompts the search shows, in library order (the pinned one is shown first). */
const search = (searchText: string) => {
  const shown = new Set(visiblePrompts(LIBRARY, { ...ALL, searchText }, compare, CONTEXT));
  return LIBRARY.filter((prompt) => shown.has(prompt)).map((prompt) => prompt.id);
};

const leftOut = (text: string) => {
  const query = parseSearch(text);
  return query.kind === 'terms' ? query.problems.map((problem) => problem.text) : [];
};

describe('a search by fields', () => {
  it.each([
    // Text fields: a case-blind substring, the name case-blind too; a value may be quoted.
    ['model:sdxl', ['dog']],
    ['MODEL:Sdxl', ['dog']],
    ['title:"golden hour"', ['clip']],
    ['title:"dog in"', ['dog']],
    ['prompt:black', ['cat']],
    ['neg:cat', ['dog']],
    ['notes:SDXL', ['dog']],
    ['platform:runway', ['clip']],
    // A tag matches exactly, case included.
    ['tag:night', ['cat', 'dog']],
    ['tag:Cat', []],
    ['tag:nigh', []],
    // A folder by its name; a prompt in no folder, or one since deleted, is Uncategorized.
    ['folder:ANIMALS', ['cat']],
    ['folder:"pets & co"', ['dog']],
    ['folder:uncat', ['clip', 'bare']],
    // Only "video" is a video.
    ['type:video', ['clip']],
    ['type:Image', ['cat', 'dog', 'bare']],
    ['seed:42', ['cat']],
    ['seed:7-1000', ['cat', 'dog', 'clip']],
    ['seed:0-41', ['clip']],
    // No rating is 0.
    ['rating:5', ['cat']],
    ['rating:>=2', ['cat', 'dog']],
    ['rating:<=2', ['dog', 'clip', 'bare']],
    ['rating:0', ['clip', 'bare']],
    ['is:favorite', ['cat']],
    ['is:pinned', ['dog']],
    // A picture whose file is gone is none; a video's frames count, and only a video's.
    ['has:picture', ['cat', 'clip']],
    ['has:history', ['clip', 'bare']],
    // Dates in the local calendar, a range inclusive at both ends.
    ['created:2025', ['cat', 'dog']],
    ['created:2025-01', ['cat']],
    ['created:2025-01-31', ['cat']],
    ['created:2024-12-31..2025-01-31', ['cat', 'clip']],
    ['created:2024..2024', ['clip']],
    ['updated:2025-02-01', ['cat']],
    ['updated:2025-01', []],
  ])('%s shows %j', (text, ids) => {
    expect(search(text)).toEqual(ids);
    expect(leftOut(text)).toEqual([]);
  });
});

describe('a search of several terms', () => {
  it.each([
    // Every term holds, in any order; bare words anywhere in the five fields.
    ['hour golden tag:night', ['cat']],
    ['tag:night hour golden', ['cat']],
    ['night -dog', ['cat']],
    ['"golden hour"', ['cat', 'clip']],
    ['"wet dog" rating:2', ['dog']],
    // Any term can be excluded.
    ['-tag:night', ['clip', 'bare']],
    ['-"golden hour"', ['dog', 'bare']],
    ['-model:sdxl rating:<=2', ['clip', 'bare']],
    ['-has:picture -is:pinned', ['bare']],
    // OR between two terms: either holds; it binds closer than the terms around it.
    ['tag:ocean OR is:pinned', ['dog', 'clip']],
    ['type:video OR rating:5 OR seed:1000', ['cat', 'dog', 'clip']],
    ['-is:favorite OR tag:cat', ['cat', 'dog', 'clip', 'bare']],
    ['cat OR dog', ['cat', 'dog']],
    ['night tag:cat OR tag:Dog -is:pinned', ['cat']],
  ])('%s shows %j', (text, ids) => {
    expect(search(text)).toEqual(ids);
    expect(leftOut(text)).toEqual([]);
  });
});

describe('terms the search cannot read', () => {
  it.each([
    // Left out as if not typed, named for the hint: alone, they show every prompt.
    ['rating:>9', ['cat', 'dog', 'clip', 'bare'], ['rating:>9']],
    ['rating:>3', ['cat', 'dog', 'clip', 'bare'], ['rating:>3']],
    ['created:2026-13', ['cat', 'dog', 'clip', 'bare'], ['created:2026-13']],
    ['created:2025-02-29', ['cat', 'dog', 'clip', 'bare'], ['created:2025-02-29']],
    ['created:2025..2024', ['cat', 'dog', 'clip', 'bare'], ['created:2025..2024']],
    ['seed:abc tag:cat', ['cat'], ['seed:abc']],
    ['seed:9-1 tag:cat', ['cat'], ['seed:9-1']],
    ['-type:gif is:favorite', ['cat'], ['-type:gif']],
    ['is:odd has:x tag:cat', ['cat'], ['is:odd', 'has:x']],
    // With a form elsewhere, an unknown field, a field without a value, a lone minus, empty
    // quotes and an OR without a term on each side are left out too.
    ['ratng:4 tag:cat', ['cat'], ['ratng:4']],
    ['model: tag:cat', ['cat'], ['model:']],
    ['tag:cat -', ['cat'], ['-']],
    ['tag:cat ""', ['cat'], ['""']],
    ['OR tag:cat', ['cat'], ['OR']],
    ['tag:cat OR', ['cat'], ['OR']],
    // An OR keeps the terms of it that are read.
    ['seed:abc OR tag:ocean', ['clip'], ['seed:abc']],
  ])('%s shows %j and leaves out %j', (text, ids, problems) => {
    expect(search(text)).toEqual(ids);
    expect(leftOut(text)).toEqual(problems);
  });
});

describe('a text without any form', () => {
  const substring = (text: string) =>
    LIBRARY.filter((prompt) =>
      [prompt.title, prompt.promptText, prompt.tags, prompt.notes, prompt.platform].some((field) =>
        (field ?? '').toLowerCase().includes(text.toLowerCase()),
      ),
    ).map((prompt) => prompt.id);

  it.each([
    // A colon inside a word or a URL, an unknown name, a field name without a value.
    '16:9',
    'http://x',
    'cat:1.2',
    'rating:',
    'Seed: 42',
    // A minus before no letter, alone, or as a dash.
    '-1',
    'seed -1',
    '--ar 3:2',
    '-',
    'waves - slow',
    // A quote inside a word, empty or unclosed quotes.
    '5" screen',
    '""',
    '"golden',
    // Or in small letters, or OR with no term on one side.
    'cat or dog',
    'OR',
    'cat OR',
    ' cat',
    'black cat',
  ])('%j is one substring, as it always was', (text) => {
    expect(parseSearch(text)).toEqual({ kind: 'plain' });
    expect(search(text)).toEqual(substring(text));
  });
});

/** Whether a prompt passes the view's folder and type filters and its search, the long way. */
function reference(prompt: Prompt, view: ViewState, context: SearchContext): boolean {
  const { activeFolder, typeFilter } = view;
  const video = prompt.type === 'video';
  if (
    activeFolder === 'favorites'
      ? prompt.favorite !== true
      : activeFolder !== 'all' && prompt.folder !== activeFolder
  )
    return false;
  if (typeFilter !== 'all' && video !== (typeFilter === 'video')) return false;
  const lower = (value: unknown) => (typeof value === 'string' ? value : '').toLowerCase();
  const five = [prompt.title, prompt.promptText, prompt.tags, prompt.notes, prompt.platform];
  const holds = (term: Term): boolean => {
    switch (term.kind) {
      case 'text':
        return five.some((field) => lower(field).includes(term.needle));
      case 'field':
        return lower(prompt[term.field]).includes(term.needle);
      case 'folder': {
        const folder = context.folders.find(({ id }) => id === prompt.folder);
        return lower(folder?.name ?? 'Uncategorized').includes(term.needle);
      }
      case 'tag':
        return (prompt.tags ?? '').split(',').some((tag) => tag.trim() === term.tag);
      case 'type':
        return video === term.video;
      case 'seed':
        return (
          typeof prompt.seed === 'number' && prompt.seed >= term.from && prompt.seed <= term.to
        );
      case 'rating':
        return (prompt.rating ?? 0) >= term.from && (prompt.rating ?? 0) <= term.to;
      case 'date': {
        const time = Date.parse(prompt[term.field] ?? '');
        return time >= term.from && time < term.to;
      }
      case 'flag':
        return {
          favorite: prompt.favorite === true,
          pinned: prompt.pinned === true,
          picture: (video
            ? [prompt.startFrame, prompt.endFrame, prompt.referenceImage]
            : [prompt.image]
          ).some(Boolean),
          history: context.promptsWithHistory.has(prompt.id),
        }[term.flag];
    }
  };
  const query = parseSearch(view.searchText);
  if (query.kind === 'plain') {
    return (
      view.searchText.trim() === '' ||
      holds({ kind: 'text', needle: view.searchText.toLowerCase() })
    );
  }
  return query.groups.every((group) => group.some(({ term, negated }) => holds(term) !== negated));
}

describe('structured searches across calls', () => {
  it('give what the terms ask and a search from scratch gives, whatever changed between keystrokes', () => {
    const random = seeded(20260314);
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)] as T;
    const values: Record<string, Prompt[string][]> = {
      type: ['image', 'video', undefined],
      title: ['Black cat', 'dog', 'Golden hour', undefined],
      promptText: ['a cat', 'blurry dog', ''],
      negativePrompt: ['blurry', 'cat', undefined],
      tags: ['cat, night', 'Dog', '', undefined],
      modelVersion: ['sdxl', 'v6', undefined],
      folder: ['f1', 'f2', '', undefined],
      favorite: [true, false, undefined],
      pinned: [true, undefined],
      rating: [0, 2, 5, undefined],
      seed: [1, 42, 1000, null, undefined],
      image: ['data:image/png;base64,AA==', null, undefined],
      createdAt: [local(2024, 12, 31, 23, 0), local(2025, 1, 1, 1, 0), undefined],
    };
    const fields = Object.entries(values);
    let ids = 0;
    const record = (): Prompt => {
      const prompt: Prompt = { id: `p${ids++}` };
      for (const [field, choices] of fields) prompt[field] = pick(choices);
      return prompt;
    };
    const texts = [
      'model:sdxl seed:1-1000 rating:>=2 -blurry',
      'tag:night OR folder:pets -is:pinned',
      'has:history cat OR dog',
      '"golden hour" created:2025 -has:picture',
      'type:video OR neg:cat title:a',
      // Few prompts hold the first terms, so the texts are read in those alone.
      'is:pinned is:favorite cat -dog title:a',
      'seed:42 rating:5 title:a -neg:cat',
    ];
    let prompts = Array.from({ length: 40 }, record);
    let context: SearchContext = {
      folders: [
        { id: 'f1', name: 'Animals' },
        { id: 'f2', name: 'Pets' },
      ],
      promptsWithHistory: new Set(['p1', 'p2']),
    };
    let view: ViewState = { ...ALL, sortBy: 'newest' };
    let target = pick(texts);
    const browser = new Browser(compare);
    let shown = 0;
    for (let step = 0; step < 1500; step++) {
      const roll = random();
      if (roll < 0.6) {
        // Typing on towards a text, or back, or starting another.
        const typed = view.searchText;
        const next = target.startsWith(typed)
          ? target.slice(0, typed.length + 1)
          : typed.slice(0, -1);
        if (next === target || random() < 0.05) target = pick(texts);
        view = { ...view, searchText: random() < 0.1 ? typed.slice(0, -3) : next };
      } else if (roll < 0.75) {
        const edited = [...prompts];
        const at = Math.floor(random() * edited.length);
        const [field, choices] = pick(fields);
        edited[at] = { ...(edited[at] as Prompt), [field]: pick(choices) };
        prompts = random() < 0.2 ? [record(), ...edited] : edited;
      } else if (roll < 0.85) {
        context = pick([
          { ...context, folders: [{ id: 'f1', name: pick(['Pets', 'Animals']) }] },
          { ...context, promptsWithHistory: new Set([pick(prompts).id]) },
        ]);
      } else {
        view = pick([
          { ...view, activeFolder: pick(['all', 'favorites', 'f1']) },
          { ...view, typeFilter: pick(['all', 'image', 'video'] as const) },
          { ...view, sortBy: pick(['newest', 'rating', 'alpha']) },
        ]);
      }
      const kept = browser.visiblePrompts(prompts, view, context);
      const label = `${step} ${JSON.stringify(view.searchText)}`;
      expect(kept, label).toEqual(visiblePrompts(prompts, view, compare, context));
      const expected = prompts.filter((prompt) => reference(prompt, view, context));
      expect(new Set(kept), label).toEqual(new Set(expected));
      if (parseSearch(view.searchText).kind === 'terms' && kept.length > 0) shown++;
    }
    // The sequence reached what it is for: structured searches that show prompts.
    expect(shown).toBeGreaterThan(200);
  });
});
