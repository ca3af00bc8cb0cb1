// The search box's forms, each with examples: shown by the panel beside the box and in the help's
// guide, so the two always say the same. How they are read is `library/searchQuery.ts`.

export interface SyntaxEntry {
  /** Texts to type as they are. */
  examples: readonly string[];
  meaning: string;
}

/** What the panel and the guide say before the forms. */
export const SEARCH_SYNTAX_INTRO =
  'Without any of these, the search finds the text as typed in the title, prompt, tags, notes and platform. With them, every term must match, in any order; words without a field are looked for in those five places.';

export const SEARCH_SYNTAX: readonly SyntaxEntry[] = [
  {
    examples: ['model:flux', 'neg:blurry'],
    meaning:
      'The field holds the text: title, prompt, neg (negative prompt), notes, platform or model',
  },
  { examples: ['title:"golden hour"'], meaning: 'Quotes keep a value with spaces together' },
  { examples: ['tag:portrait'], meaning: 'Carries exactly this tag, case included' },
  { examples: ['folder:travel'], meaning: "The folder's name holds the text" },
  { examples: ['type:video', 'type:image'], meaning: 'Videos only, or images only' },
  { examples: ['seed:42', 'seed:1-1000'], meaning: 'This seed, or a seed in the range' },
  {
    examples: ['rating:4', 'rating:>=4', 'rating:<=2'],
    meaning: 'Stars from 0 to 5; a prompt without a rating has 0',
  },
  { examples: ['is:favorite', 'is:pinned'], meaning: 'Favorites, or pinned prompts' },
  {
    examples: ['has:picture', 'has:history'],
    meaning: 'With a picture, or with earlier versions kept',
  },
  {
    examples: ['created:2025-06', 'updated:2025-01..2025-03'],
    meaning: 'Added or last changed in a year, month or day, or in a range of them',
  },
  { examples: ['"golden hour"'], meaning: 'The words together, in this order' },
  { examples: ['-blurry', '-tag:nsfw'], meaning: 'Leaves out what matches' },
  { examples: ['cat OR dog'], meaning: 'Either one; OR is written in capitals' },
];

/** What the search does with a term it cannot read. */
export const SEARCH_SYNTAX_LEFT_OUT =
  'A term the search cannot read, such as rating:>9, is left out of the search and named under the search box.';
