// What the prompt list shows: the prompts that pass the sidebar, search box, tag bar, variation
// and type filters, in the chosen order, plus the counts shown beside folders, tags and
// variation groups. Everything here is a pure function of its arguments so the views can call
// it on every keystroke. Three memos (the view before its search, lower-cased search text,
// collation ranks) make repeated calls cheaper; each checks that what it remembers still holds,
// so none can change a result.

import { isVideo, tagList, type Prompt, type SortOrder } from '../client/records';

/** The fields browsing reads; a full prompt or one without its pictures both qualify. */
export type BrowsedPrompt = Pick<
  Prompt,
  | 'id'
  | 'type'
  | 'title'
  | 'promptText'
  | 'tags'
  | 'notes'
  | 'platform'
  | 'folder'
  | 'favorite'
  | 'pinned'
  | 'rating'
  | 'variationGroup'
  | 'createdAt'
>;

/** A locale collation, as `Intl.Collator.prototype.compare` gives it. */
export type Compare = (a: string, b: string) => number;

export interface ViewState {
  /** 'all', 'favorites' (the two system folders) or the id of a user folder. */
  activeFolder: 'all' | 'favorites' | (string & {});
  /** As typed: only trimmed to decide whether there is a search at all. */
  searchText: string;
  /**
   * The tags selected in the tag bar. A set, because the bar toggles tags on and off and tests
   * membership far more often than it lists them; the filter never depends on their order.
   */
  activeTags: ReadonlySet<string>;
  tagMode: 'or' | 'and';
  /** The id of the variation group being shown, or null when none is. */
  variationGroup: string | null;
  typeFilter: 'all' | 'image' | 'video';
  /** An order this version does not know (from a newer version's preferences) sorts nothing. */
  sortBy: SortOrder | (string & {});
}

/**
 * The prompts the list shows. The filters (folder, search, tags, variation group, type) are
 * independent conditions, so applying them together gives the same result as one after another.
 * The sort is stable: pinned prompts first, then by `sortBy`, then in library order.
 *
 * Pass the same `compare` on every call (one collator for the session): the ranks of creation
 * times and titles under it are remembered between calls, so a keystroke costs no collation.
 * The last view without its search is remembered too, so a keystroke neither filters nor sorts.
 */
export function visiblePrompts<P extends BrowsedPrompt>(
  prompts: readonly P[],
  view: ViewState,
  compare: Compare,
): P[] {
  const { kept, order } = unsearchedView(prompts, view, compare);
  if (view.searchText.trim() === '') return order.map((index) => prompts[index] as P);
  const found = search(prompts, kept, view.searchText.toLowerCase());
  const shown: P[] = [];
  for (const index of order) if (found[index] === 1) shown.push(prompts[index] as P);
  return shown;
}

type Filters = Omit<ViewState, 'searchText' | 'activeTags'>;

/**
 * The view as it stood before its search: the library positions of the prompts passing every
 * other filter, in library order (`kept`) and sorted (`order`). The order is total (pinned,
 * rank, position), so picking the search's matches out of `order` gives exactly the sorted
 * result, and a keystroke sorts nothing.
 */
interface UnsearchedView {
  compare: Compare;
  filters: Filters;
  /** The selected tags, each once, in any order. */
  activeTags: string[];
  /**
   * What the view read from the prompt at each library position, and all it depends on: whether
   * it passed the folder, variation group and type filters, its tags (only while tags are
   * selected), whether it is pinned, and what `sortBy` orders it by.
   */
  passed: Uint8Array;
  tags: (string | undefined)[] | null;
  pinned: Uint8Array;
  sortValues: unknown[];
  kept: number[];
  order: number[];
}

/**
 * One view is remembered, for whichever caller asked last. It is trusted only while the prompt
 * at each library position reads as it did, whether it is the same record or not: a new library
 * array, one changed in place or a record edited in place is filtered and sorted anew unless
 * nothing the view reads has changed. Checking costs a small part of what a keystroke saves.
 */
let remembered: UnsearchedView | null = null;

function unsearchedView(
  prompts: readonly BrowsedPrompt[],
  view: ViewState,
  compare: Compare,
): UnsearchedView {
  const { activeFolder, activeTags, tagMode, variationGroup, typeFilter, sortBy } = view;
  const memo = remembered;
  if (
    memo !== null &&
    memo.compare === compare &&
    memo.filters.activeFolder === activeFolder &&
    memo.filters.tagMode === tagMode &&
    memo.filters.variationGroup === variationGroup &&
    memo.filters.typeFilter === typeFilter &&
    memo.filters.sortBy === sortBy &&
    memo.activeTags.length === activeTags.size &&
    memo.activeTags.every((tag) => activeTags.has(tag)) &&
    unchanged(prompts, memo)
  ) {
    return memo;
  }
  const size = prompts.length;
  const selected = activeTags.size > 0 ? activeTags : null;
  const fresh: UnsearchedView = {
    compare,
    filters: { activeFolder, tagMode, variationGroup, typeFilter, sortBy },
    activeTags: [...activeTags],
    passed: new Uint8Array(size),
    tags: selected === null ? null : new Array<string | undefined>(size),
    pinned: new Uint8Array(size),
    sortValues: new Array<unknown>(size),
    kept: [],
    order: [],
  };
  for (let index = 0; index < size; index++) {
    const prompt = prompts[index] as BrowsedPrompt;
    fresh.pinned[index] = prompt.pinned === true ? 1 : 0;
    fresh.sortValues[index] = sortValue(prompt, sortBy);
    if (fresh.tags !== null) fresh.tags[index] = prompt.tags;
    if (!passes(prompt, fresh.filters)) continue;
    fresh.passed[index] = 1;
    if (selected !== null && !hasTags(prompt, selected, tagMode === 'and')) continue;
    fresh.kept.push(index);
  }
  fresh.order = sortedIndices(prompts, fresh.kept, sortBy, compare);
  remembered = fresh;
  return fresh;
}

/** Whether the prompt at each library position reads as it did for the view. */
function unchanged(prompts: readonly BrowsedPrompt[], memo: UnsearchedView): boolean {
  const { filters, passed, tags, pinned, sortValues } = memo;
  if (prompts.length !== passed.length) return false;
  for (let index = 0; index < prompts.length; index++) {
    const prompt = prompts[index] as BrowsedPrompt;
    if (
      (passes(prompt, filters) ? 1 : 0) !== passed[index] ||
      (tags !== null && prompt.tags !== tags[index]) ||
      (prompt.pinned === true ? 1 : 0) !== pinned[index] ||
      sortValue(prompt, filters.sortBy) !== sortValues[index]
    ) {
      return false;
    }
  }
  return true;
}

/** Whether the prompt passes the folder, variation group and type filters. */
function passes(prompt: BrowsedPrompt, filters: Filters): boolean {
  const { activeFolder, variationGroup, typeFilter } = filters;
  if (activeFolder === 'favorites') {
    if (prompt.favorite !== true) return false;
  } else if (activeFolder !== 'all' && prompt.folder !== activeFolder) return false;
  if (
    variationGroup !== null &&
    prompt.variationGroup !== variationGroup &&
    prompt.id !== variationGroup
  ) {
    return false;
  }
  return typeFilter === 'video' ? isVideo(prompt) : typeFilter !== 'image' || !isVideo(prompt);
}

/** What `sortBy` orders a prompt by; a rating as ranked, since a NaN never equals itself. */
function sortValue(prompt: BrowsedPrompt, sortBy: string): string | number | undefined {
  switch (sortBy) {
    case 'newest':
    case 'oldest':
      return prompt.createdAt;
    case 'alpha':
      return prompt.title;
    case 'rating':
      return ratingOf(prompt);
    default:
      return undefined;
  }
}

/** A prompt's searched fields as read, and what searching them has shown. */
interface Haystack {
  /** Title, prompt text, tags, notes and platform, in this order. */
  read: (string | undefined)[];
  /** The same fields lower-cased, absent ones as ''. */
  lowered: string[];
  /** The last search they failed: they fail every search that contains this one too. */
  missed: string | null;
  /** Where the last search they passed was found: the field (-1 for none) and the offset in it. */
  foundIn: number;
  foundAt: number;
}

/** How many fields the search box searches, as `Haystack.read` lists them. */
const SEARCHED = 5;

/**
 * Lower-casing the text of 10,000 prompts takes most of a frame, and each new library array
 * (after any edit) or view starts its search afresh, so each prompt's haystack is kept by
 * record. An entry is trusted only while the record still holds the very same field values, so
 * a record changed in place is lower-cased again.
 */
const haystacks = new WeakMap<BrowsedPrompt, Haystack>();

function haystackOf(prompt: BrowsedPrompt): Haystack {
  const { title, promptText, tags, notes, platform } = prompt;
  const known = haystacks.get(prompt);
  if (
    known !== undefined &&
    known.read[0] === title &&
    known.read[1] === promptText &&
    known.read[2] === tags &&
    known.read[3] === notes &&
    known.read[4] === platform
  ) {
    return known;
  }
  const read = [title, promptText, tags, notes, platform];
  const lowered = read.map((field) => (field ?? '').toLowerCase());
  const fresh = { read, lowered, missed: null, foundIn: -1, foundAt: 0 };
  haystacks.set(prompt, fresh);
  return fresh;
}

/**
 * What the search knows, by library position: each position's record, its haystack, and the
 * haystack's contents copied into flat arrays, SEARCHED entries a position for the fields.
 * Following a pointer from each record to its haystack costs a cache miss a prompt, which is
 * most of a keystroke on a large library; reading flat arrays in library order costs little. A
 * position is trusted only while it holds the same record with the same searched field values,
 * so a new library array reloads just the positions whose record changed. What a search learns
 * is written to the haystack too, to outlive the position.
 */
const byPosition = {
  records: [] as (BrowsedPrompt | undefined)[],
  haystacks: [] as (Haystack | undefined)[],
  read: [] as (string | undefined)[],
  lowered: [] as string[],
  missed: [] as (string | null)[],
  foundIn: [] as number[],
  foundAt: [] as number[],
};

/** Marks, by library position, the kept prompts whose searched fields contain the needle. */
function search(prompts: readonly BrowsedPrompt[], kept: number[], needle: string): Uint8Array {
  fit(prompts.length);
  const { records, read, lowered, missed, foundIn, foundAt } = byPosition;
  const found = new Uint8Array(prompts.length);
  for (const index of kept) {
    const prompt = prompts[index] as BrowsedPrompt;
    const at = index * SEARCHED;
    // The fields are named one by one: reading them by computed name costs more than the whole
    // rest of a keystroke.
    if (
      prompt !== records[index] ||
      prompt.title !== read[at] ||
      prompt.promptText !== read[at + 1] ||
      prompt.tags !== read[at + 2] ||
      prompt.notes !== read[at + 3] ||
      prompt.platform !== read[at + 4]
    ) {
      load(index, prompt);
    }
    // Typing narrows a search: once a prompt fails "cat", it fails "cats" without a scan.
    const failed = missed[index] ?? null;
    if (failed !== null && needle.includes(failed)) continue;
    // And "cats" usually sits where "cat" was found: one comparison there saves scanning the
    // text up to it.
    const field = foundIn[index] ?? -1;
    if (field >= 0 && (lowered[at + field] as string).startsWith(needle, foundAt[index])) {
      found[index] = 1;
      continue;
    }
    const haystack = byPosition.haystacks[index] as Haystack;
    for (let next = 0; next < SEARCHED && found[index] === 0; next++) {
      const offset = (lowered[at + next] as string).indexOf(needle);
      if (offset < 0) continue;
      found[index] = 1;
      foundIn[index] = haystack.foundIn = next;
      foundAt[index] = haystack.foundAt = offset;
    }
    if (found[index] === 0) missed[index] = haystack.missed = needle;
  }
  return found;
}

/**
 * Sizes the arrays to the library, so they hold no more than a library's worth of records, and
 * every position exists before it is written (an array written out of order turns sparse).
 */
function fit(size: number): void {
  const { records, haystacks: sources, read, lowered, missed, foundIn, foundAt } = byPosition;
  if (records.length > size) {
    records.length = sources.length = missed.length = foundIn.length = foundAt.length = size;
    read.length = lowered.length = size * SEARCHED;
  }
  while (records.length < size) {
    records.push(undefined);
    sources.push(undefined);
    for (let field = 0; field < SEARCHED; field++) {
      read.push(undefined);
      lowered.push('');
    }
    missed.push(null);
    foundIn.push(-1);
    foundAt.push(0);
  }
}

function load(index: number, prompt: BrowsedPrompt): void {
  const haystack = haystackOf(prompt);
  byPosition.records[index] = prompt;
  byPosition.haystacks[index] = haystack;
  for (let field = 0, at = index * SEARCHED; field < SEARCHED; field++, at++) {
    byPosition.read[at] = haystack.read[field];
    byPosition.lowered[at] = haystack.lowered[field] as string;
  }
  byPosition.missed[index] = haystack.missed;
  byPosition.foundIn[index] = haystack.foundIn;
  byPosition.foundAt[index] = haystack.foundAt;
}

function hasTags(prompt: BrowsedPrompt, active: ReadonlySet<string>, everyTag: boolean): boolean {
  const own = tagList(prompt);
  if (!everyTag) return own.some((tag) => active.has(tag));
  const ownSet = new Set(own);
  for (const tag of active) if (!ownSet.has(tag)) return false;
  return true;
}

/**
 * Sorts library positions by (pinned first, rank, position). Each position gets one number
 * that encodes all three, and a Float64Array sorts numbers natively, with no comparator calls;
 * decoding takes the position back out. The encoding stays exact below 2^53, that is for
 * libraries of up to about 67 million prompts; beyond that a comparator sort takes over.
 */
function sortedIndices(
  prompts: readonly BrowsedPrompt[],
  kept: number[],
  sortBy: string,
  compare: Compare,
): number[] {
  const { ranks, span } = sortRanks(prompts, kept, sortBy, compare);
  const size = prompts.length;
  const pinnedOffset = span * size;
  if (2 * pinnedOffset > Number.MAX_SAFE_INTEGER) {
    const unpinned = kept.map((index) => (prompts[index]?.pinned === true ? 0 : 1));
    const order = kept.map((_, k) => k);
    order.sort(
      (a, b) =>
        (unpinned[a] ?? 0) - (unpinned[b] ?? 0) || (ranks[a] ?? 0) - (ranks[b] ?? 0) || a - b,
    );
    return order.map((k) => kept[k] as number);
  }
  const keys = new Float64Array(kept.length);
  for (let k = 0; k < kept.length; k++) {
    const index = kept[k] as number;
    const pinned = prompts[index]?.pinned === true ? 0 : pinnedOffset;
    keys[k] = pinned + (ranks[k] as number) * size + index;
  }
  keys.sort();
  const sorted = new Array<number>(keys.length);
  for (let k = 0; k < keys.length; k++) sorted[k] = (keys[k] as number) % size;
  return sorted;
}

/**
 * For each kept prompt, a whole number (smaller first) that orders it under `sortBy`, and an
 * exclusive upper bound for those numbers.
 */
function sortRanks(
  prompts: readonly BrowsedPrompt[],
  kept: number[],
  sortBy: string,
  compare: Compare,
): { ranks: number[]; span: number } {
  switch (sortBy) {
    case 'newest':
    case 'oldest':
    case 'alpha': {
      const field = sortBy === 'alpha' ? 'title' : 'createdAt';
      const { ranks, span } = collationRanks(prompts, kept, field, compare);
      return { ranks: sortBy === 'newest' ? ranks.map((rank) => span - 1 - rank) : ranks, span };
    }
    case 'rating': {
      const ratings = kept.map((index) => ratingOf(prompts[index]));
      const distinct = [...new Set(ratings)].sort((a, b) => b - a);
      const rankOf = new Map(distinct.map((rating, rank) => [rating, rank]));
      return { ranks: ratings.map((rating) => rankOf.get(rating) ?? 0), span: distinct.length };
    }
    default:
      return { ranks: kept.map(() => 0), span: 1 };
  }
}

// Absent counts as unrated; so does NaN, which would otherwise make the order inconsistent.
function ratingOf(prompt: BrowsedPrompt | undefined): number {
  const rating = prompt?.rating;
  return typeof rating === 'number' && !Number.isNaN(rating) ? rating : 0;
}

type CollatedField = 'title' | 'createdAt';

/**
 * Ranks every distinct value of the field across the library under `compare`, equal ranks for
 * values it finds equal. Sorting 10,000 titles through a collator takes about as long as a
 * frame, so the ranks are kept per collator and field and reused while every value asked for
 * has one: ranks taken from a larger set of values still order any subset of it correctly. A
 * value never seen (an edited title, a new prompt) ranks the whole library again.
 */
const rankMemo = new WeakMap<Compare, Partial<Record<CollatedField, Map<string, number>>>>();

function collationRanks(
  prompts: readonly BrowsedPrompt[],
  kept: number[],
  field: CollatedField,
  compare: Compare,
): { ranks: number[]; span: number } {
  let memo = rankMemo.get(compare);
  if (memo === undefined) {
    memo = {};
    rankMemo.set(compare, memo);
  }
  const known = memo[field];
  if (known !== undefined) {
    const ranks = lookUp(prompts, kept, field, known);
    if (ranks !== null) return { ranks, span: known.size };
  }
  const values = [...new Set(prompts.map((prompt) => prompt[field] ?? ''))].sort(compare);
  const fresh = new Map<string, number>();
  let rank = 0;
  values.forEach((value, k) => {
    if (k > 0 && compare(values[k - 1] as string, value) !== 0) rank++;
    fresh.set(value, rank);
  });
  memo[field] = fresh;
  return { ranks: lookUp(prompts, kept, field, fresh) ?? [], span: fresh.size };
}

/** The rank of each kept prompt's value, or null as soon as one has none. */
function lookUp(
  prompts: readonly BrowsedPrompt[],
  kept: number[],
  field: CollatedField,
  known: Map<string, number>,
): number[] | null {
  const ranks = new Array<number>(kept.length);
  for (let k = 0; k < kept.length; k++) {
    const rank = known.get(prompts[kept[k] as number]?.[field] ?? '');
    if (rank === undefined) return null;
    ranks[k] = rank;
  }
  return ranks;
}

/**
 * The number beside each sidebar folder, over the whole library whatever the view: 'all' is
 * every prompt, 'favorites' every favourite, and each folder id the prompts filed in it. A folder
 * holding no prompt has no entry. The two system entries are set last, so a prompt filed under
 * 'all' or 'favorites' (which no user folder is called) cannot change them.
 */
export function folderCounts(prompts: readonly BrowsedPrompt[]): Map<string, number> {
  const counts = new Map<string, number>();
  let favorites = 0;
  for (const prompt of prompts) {
    if (prompt.favorite === true) favorites++;
    const { folder } = prompt;
    if (folder !== undefined) counts.set(folder, (counts.get(folder) ?? 0) + 1);
  }
  counts.set('all', prompts.length);
  counts.set('favorites', favorites);
  return counts;
}

/**
 * Every tag with how often it is listed across the library (twice in one prompt counts twice),
 * most frequent first; tags listed equally often keep the order in which they first appear.
 */
export function tagCounts(prompts: readonly BrowsedPrompt[]): [string, number][] {
  // A Map iterates in insertion order, that is in order of first appearance, and the sort is
  // stable, so ties need no second key.
  const counts = new Map<string, number>();
  for (const prompt of prompts) {
    for (const tag of tagList(prompt)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]);
}

/** How many prompts belong to each variation group, by group id. */
export function variationGroupSizes(prompts: readonly BrowsedPrompt[]): Map<string, number> {
  const sizes = new Map<string, number>();
  for (const { variationGroup } of prompts) {
    if (variationGroup === undefined) continue;
    sizes.set(variationGroup, (sizes.get(variationGroup) ?? 0) + 1);
  }
  return sizes;
}

/** The size of the prompt's variation group, or 0 when it belongs to none. */
export function variationCount(
  sizes: ReadonlyMap<string, number>,
  prompt: Pick<BrowsedPrompt, 'variationGroup'>,
): number {
  return prompt.variationGroup === undefined ? 0 : (sizes.get(prompt.variationGroup) ?? 0);
}
