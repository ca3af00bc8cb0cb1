// What the prompt list shows: the prompts that pass the sidebar, search box, tag bar, variation
// and type filters, in the chosen order, plus the counts shown beside folders, tags and
// variation groups. Everything here is a pure function of its arguments so the views can call
// it on every keystroke. Two memos (lower-cased search text, collation ranks) make repeated calls
// cheaper; each checks that what it remembers still holds, so neither can change a result.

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
 * independent conditions, so they are checked together in one pass over the library, cheapest
 * first; the result is the same as applying them one after another. The sort is stable: pinned
 * prompts first, then by `sortBy`, then in library order.
 *
 * Pass the same `compare` on every call (one collator for the session): the ranks of creation
 * times and titles under it are remembered between calls, so a keystroke costs no collation.
 */
export function visiblePrompts<P extends BrowsedPrompt>(
  prompts: readonly P[],
  view: ViewState,
  compare: Compare,
): P[] {
  const needle = view.searchText.trim() === '' ? null : view.searchText.toLowerCase();
  const tags = view.activeTags.size > 0 ? view.activeTags : null;
  const everyTag = view.tagMode === 'and';
  const { activeFolder, variationGroup, typeFilter } = view;
  const kept: number[] = [];
  for (let index = 0; index < prompts.length; index++) {
    const prompt = prompts[index] as P;
    if (activeFolder === 'favorites') {
      if (prompt.favorite !== true) continue;
    } else if (activeFolder !== 'all' && prompt.folder !== activeFolder) continue;
    if (
      variationGroup !== null &&
      prompt.variationGroup !== variationGroup &&
      prompt.id !== variationGroup
    ) {
      continue;
    }
    if (typeFilter === 'video' ? !isVideo(prompt) : typeFilter === 'image' && isVideo(prompt)) {
      continue;
    }
    if (needle !== null && !matchesSearch(prompt, needle)) continue;
    if (tags !== null && !hasTags(prompt, tags, everyTag)) continue;
    kept.push(index);
  }
  return sortedIndices(prompts, kept, view.sortBy, compare).map((index) => prompts[index] as P);
}

/** The searched fields of a prompt as last seen, and what the search finds in them. */
interface Haystack {
  title: string | undefined;
  promptText: string | undefined;
  tags: string | undefined;
  notes: string | undefined;
  platform: string | undefined;
  /** The same fields lower-cased, absent ones as ''. */
  lowered: string[];
  /** The last search it failed: it fails every search that contains this one too. */
  missed: string | null;
}

/**
 * Lower-casing the text of 10,000 prompts takes most of a frame, so each prompt's lower-cased
 * fields are kept between calls, keyed by the record. An entry is trusted only while the record
 * still holds the very same field values, so a record changed in place is lower-cased again.
 * The fields are named one by one, not looked up by a list of names: property reads by computed
 * name cost more than the whole rest of a keystroke.
 */
const haystacks = new WeakMap<BrowsedPrompt, Haystack>();

function matchesSearch(prompt: BrowsedPrompt, needle: string): boolean {
  const { title, promptText, tags, notes, platform } = prompt;
  let haystack = haystacks.get(prompt);
  if (
    haystack === undefined ||
    haystack.title !== title ||
    haystack.promptText !== promptText ||
    haystack.tags !== tags ||
    haystack.notes !== notes ||
    haystack.platform !== platform
  ) {
    const fields = [title, promptText, tags, notes, platform];
    const lowered = fields.map((field) => (field ?? '').toLowerCase());
    haystack = { title, promptText, tags, notes, platform, lowered, missed: null };
    haystacks.set(prompt, haystack);
  }
  // Typing narrows a search: once a prompt fails "cat", it fails "cats" without a scan.
  if (haystack.missed !== null && needle.includes(haystack.missed)) return false;
  for (const field of haystack.lowered) if (field.includes(needle)) return true;
  haystack.missed = needle;
  return false;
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
