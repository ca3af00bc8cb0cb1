// What the prompt list shows: the prompts that pass the sidebar, search box, tag bar, variation
// and type filters, in the chosen order. A controller's browser remembers between calls what
// makes a keystroke cheap on a library of 100,000 prompts (the view before its search, each
// record's search text, the last searches, collation ranks); what it gives is always what
// filtering and sorting from scratch would give.

import { replacedPlaces } from '../model/listEdits';
import { isVideo, ratingOf, tagList, type Prompt, type SortOrder } from '../model/records';
import {
  EMPTY_SEARCH_CONTEXT,
  PromptSearch,
  type SearchContext,
  type SearchedPrompt,
} from './promptSearch';
import type { SearchProblem } from './searchQuery';

/** The fields browsing reads; a full prompt or one without its pictures both qualify. */
export type BrowsedPrompt = SearchedPrompt & Pick<Prompt, 'variationGroup'>;

/** A locale collation, as `Intl.Collator.prototype.compare` gives it. */
export type Compare = (a: string, b: string) => number;

export interface ViewState {
  /** 'all', 'favorites' (the two system folders) or the id of a user folder. */
  activeFolder: 'all' | 'favorites' | (string & {});
  /**
   * As typed: only trimmed to decide whether there is a search at all. A text that holds none of
   * the search's forms (`searchQuery.ts`) is one substring searched for as it stands.
   */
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
 * Works out the prompts the list shows, remembering between calls what makes the next call
 * cheap: the view before its search, each record's search text, the last searches, and the
 * collation ranks of creation times and titles. One browser serves one controller, whose
 * library arrays and records are never changed in place: a changed record is a new object in a
 * new array, so a record's identity stands for its version.
 */
export class Browser {
  private unsearched: UnsearchedView | null = null;
  private readonly ranks: Partial<Record<CollatedField, Map<string, number>>> = {};
  private readonly search = new PromptSearch();

  /** `compare` is the collation of the session, the same for every call. */
  constructor(private readonly compare: Compare) {}

  /**
   * The prompts the list shows. The filters (folder, search, tags, variation group, type) are
   * independent conditions, so applying them together gives the same result as one after
   * another. The sort is stable: pinned prompts first, then by `sortBy`, then in library order.
   */
  visiblePrompts<P extends BrowsedPrompt>(
    prompts: readonly P[],
    view: ViewState,
    context: SearchContext = EMPTY_SEARCH_CONTEXT,
  ): readonly P[] {
    const unsearched = this.unsearchedView(prompts, view);
    const { order } = unsearched;
    const matches = this.search.matches(prompts, unsearched.kept, view.searchText, context);
    // Typing a word most prompts hold: the list as before the search, the very same array.
    if (matches === null || matches.length === order.length) return unsearched.shown(prompts);
    // A few matches are put in order by their place in the sorted view; many are picked out of it.
    if (matches.length * 16 < order.length) {
      const places = unsearched.placeInOrder();
      const sorted = new Int32Array(matches.length);
      for (let k = 0; k < matches.length; k++) sorted[k] = places[matches[k] as number] as number;
      sorted.sort();
      for (let k = 0; k < sorted.length; k++) sorted[k] = order[sorted[k] as number] as number;
      return pick(prompts, sorted, null, sorted.length);
    }
    const found = new Uint8Array(prompts.length);
    for (let k = 0; k < matches.length; k++) found[matches[k] as number] = 1;
    return pick(prompts, order, found, matches.length);
  }

  /** The parts of a search text the search left out, and why; read once per text. */
  searchProblems(text: string): readonly SearchProblem[] {
    return this.search.problems(text);
  }

  /**
   * The view before its search, filtered and sorted anew only when a filter changed or a record
   * it reads did: a new library array whose changed records read as before (a favourite starred
   * while the view is not Favorites, a title edited while sorted by date) keeps it.
   */
  private unsearchedView(prompts: readonly BrowsedPrompt[], view: ViewState): UnsearchedView {
    const { activeFolder, activeTags, tagMode, variationGroup, typeFilter, sortBy } = view;
    const memo = this.unsearched;
    if (
      memo !== null &&
      memo.filters.activeFolder === activeFolder &&
      memo.filters.tagMode === tagMode &&
      memo.filters.variationGroup === variationGroup &&
      memo.filters.typeFilter === typeFilter &&
      memo.filters.sortBy === sortBy &&
      memo.activeTags.length === activeTags.size &&
      memo.activeTags.every((tag) => activeTags.has(tag)) &&
      memo.readsAsBefore(prompts)
    ) {
      return memo;
    }
    const fresh = new UnsearchedView(
      prompts,
      { activeFolder, tagMode, variationGroup, typeFilter, sortBy },
      activeTags,
    );
    fresh.order = sortedIndices(prompts, fresh.kept, sortBy, (field) =>
      this.collationRanks(prompts, fresh.kept, field),
    );
    this.unsearched = fresh;
    return fresh;
  }

  /**
   * Ranks every distinct value of the field across the library under the collation, equal
   * ranks for values it finds equal. Sorting 100,000 titles through a collator takes far longer
   * than a frame, so the ranks are kept and reused while every value asked for has one: ranks
   * taken from a larger set of values still order any subset of it correctly. A value never
   * seen (an edited title, a new prompt) ranks the whole library again.
   */
  private collationRanks(
    prompts: readonly BrowsedPrompt[],
    kept: number[],
    field: CollatedField,
  ): { ranks: number[]; span: number } {
    const known = this.ranks[field];
    if (known !== undefined) {
      const ranks = lookUp(prompts, kept, field, known);
      if (ranks !== null) return { ranks, span: known.size };
    }
    const distinct = [...new Set(prompts.map((prompt) => prompt[field] ?? ''))];
    const fresh = new Map<string, number>();
    if (distinct.every(isTimestampOrEmpty)) {
      // Timestamps of one form differ first at a digit, and every collation orders digits as
      // their values: they collate as their code units do, and no two distinct ones tie. That
      // sort is native and takes a small part of a collator's time on 100,000 prompts.
      distinct.sort().forEach((value, rank) => fresh.set(value, rank));
    } else {
      const values = distinct.sort(this.compare);
      let rank = 0;
      values.forEach((value, k) => {
        if (k > 0 && this.compare(values[k - 1] as string, value) !== 0) rank++;
        fresh.set(value, rank);
      });
    }
    this.ranks[field] = fresh;
    return { ranks: lookUp(prompts, kept, field, fresh) ?? [], span: fresh.size };
  }
}

/** The prompts a view shows, worked out once: for tests and one-off callers. */
export function visiblePrompts<P extends BrowsedPrompt>(
  prompts: readonly P[],
  view: ViewState,
  compare: Compare,
  context?: SearchContext,
): readonly P[] {
  return new Browser(compare).visiblePrompts(prompts, view, context);
}

type Filters = Omit<ViewState, 'searchText' | 'activeTags'>;

/**
 * The view as it stood before its search: the library positions of the prompts passing every
 * other filter, in library order (`kept`) and sorted (`order`). The order is total (pinned,
 * rank, position), so picking the search's matches out of `order` gives exactly the sorted
 * result, and a keystroke sorts nothing.
 */
class UnsearchedView {
  /** The selected tags, each once, in any order. */
  readonly activeTags: string[];
  readonly kept: number[] = [];
  order: Int32Array = new Int32Array(0);
  private places: Int32Array | null = null;

  constructor(
    private prompts: readonly BrowsedPrompt[],
    readonly filters: Filters,
    activeTags: ReadonlySet<string>,
  ) {
    this.activeTags = [...activeTags];
    const selected = activeTags.size > 0 ? activeTags : null;
    for (let index = 0; index < prompts.length; index++) {
      const prompt = prompts[index] as BrowsedPrompt;
      if (!passes(prompt, filters)) continue;
      if (selected !== null && !hasTags(prompt, selected, filters.tagMode === 'and')) continue;
      this.kept.push(index);
    }
  }

  /**
   * Whether `prompts` gives this view: the same array, or one of the same length whose every
   * other record reads as the one it replaces (filters, tags, pin and sort value). It then
   * stands for the view's library from now on, its list with the new records in their places.
   */
  readsAsBefore(prompts: readonly BrowsedPrompt[]): boolean {
    const before = this.prompts;
    if (prompts === before) return true;
    if (prompts.length !== before.length) return false;
    const { filters } = this;
    const replaced: number[] = [];
    // A change that says which places it replaced spares comparing the whole library.
    const candidates = replacedPlaces(before, prompts);
    const count = candidates?.length ?? prompts.length;
    for (let k = 0; k < count; k++) {
      const index = candidates === undefined ? k : (candidates[k] as number);
      const prompt = prompts[index] as BrowsedPrompt;
      const was = before[index] as BrowsedPrompt;
      if (prompt === was) continue;
      if (
        passes(prompt, filters) !== passes(was, filters) ||
        (this.activeTags.length > 0 && prompt.tags !== was.tags) ||
        (prompt.pinned === true) !== (was.pinned === true) ||
        sortValue(prompt, filters.sortBy) !== sortValue(was, filters.sortBy)
      ) {
        return false;
      }
      replaced.push(index);
    }
    this.prompts = prompts;
    if (this.list !== null) {
      const places = this.placeInOrder();
      let shown: BrowsedPrompt[] | undefined;
      for (const index of replaced) {
        const place = places[index] as number;
        if (place < 0) continue;
        shown ??= this.list.shown.slice();
        shown[place] = prompts[index] as BrowsedPrompt;
      }
      this.list = { prompts, shown: shown ?? this.list.shown };
    }
    return true;
  }

  /** The prompts of the view in order, the same array while the library array is the same. */
  shown<P extends BrowsedPrompt>(prompts: readonly P[]): readonly P[] {
    if (this.list?.prompts !== prompts) {
      this.list = { prompts, shown: pick(prompts, this.order, null, this.order.length) };
    }
    return this.list.shown as P[];
  }

  private list: { prompts: readonly BrowsedPrompt[]; shown: BrowsedPrompt[] } | null = null;

  /** By library position, the place of the prompt in `order`; -1 for one the view leaves out. */
  placeInOrder(): Int32Array {
    if (this.places === null) {
      this.places = new Int32Array(this.prompts.length).fill(-1);
      const { order, places } = this;
      for (let place = 0; place < order.length; place++) places[order[place] as number] = place;
    }
    return this.places;
  }
}

/** The prompts at the positions, in their order, those marked in `found` only when given. */
function pick<P>(
  prompts: readonly P[],
  positions: Int32Array,
  found: Uint8Array | null,
  count: number,
): P[] {
  // Grown by push: JavaScriptCore makes an array created at a length of 100,000 or more a
  // sparse one, slow to fill and to read.
  const shown: P[] = [];
  if (found === null) {
    for (let k = 0; k < count; k++) shown.push(prompts[positions[k] as number] as P);
    return shown;
  }
  for (let k = 0; k < positions.length; k++) {
    const index = positions[k] as number;
    if (found[index] === 1) shown.push(prompts[index] as P);
  }
  return shown;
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
  collated: CollationRanks,
): Int32Array {
  const { ranks, span } = sortRanks(prompts, kept, sortBy, collated);
  const size = prompts.length;
  const pinnedOffset = span * size;
  if (2 * pinnedOffset > Number.MAX_SAFE_INTEGER) {
    const unpinned = kept.map((index) => (prompts[index]?.pinned === true ? 0 : 1));
    const order = kept.map((_, k) => k);
    order.sort(
      (a, b) =>
        (unpinned[a] ?? 0) - (unpinned[b] ?? 0) || (ranks[a] ?? 0) - (ranks[b] ?? 0) || a - b,
    );
    return Int32Array.from(order, (k) => kept[k] as number);
  }
  const keys = new Float64Array(kept.length);
  for (let k = 0; k < kept.length; k++) {
    const index = kept[k] as number;
    const pinned = prompts[index]?.pinned === true ? 0 : pinnedOffset;
    keys[k] = pinned + (ranks[k] as number) * size + index;
  }
  keys.sort();
  const sorted = new Int32Array(keys.length);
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
  collated: CollationRanks,
): { ranks: number[]; span: number } {
  switch (sortBy) {
    case 'newest':
    case 'oldest':
    case 'alpha': {
      const { ranks, span } = collated(sortBy === 'alpha' ? 'title' : 'createdAt');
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

type CollatedField = 'title' | 'createdAt';

/** The collation ranks of the kept prompts' values of a field, and their upper bound. */
type CollationRanks = (field: CollatedField) => { ranks: number[]; span: number };

/** A timestamp as records hold them (2026-01-31T09:05:00.000Z), or the empty text. */
const TIMESTAMP = /^(?:\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)?$/;

function isTimestampOrEmpty(value: string): boolean {
  return TIMESTAMP.test(value);
}

/** The rank of each kept prompt's value, or null as soon as one has none. */
function lookUp(
  prompts: readonly BrowsedPrompt[],
  kept: number[],
  field: CollatedField,
  known: Map<string, number>,
): number[] | null {
  const ranks: number[] = []; // grown by push, as `pick` says why
  for (let k = 0; k < kept.length; k++) {
    const rank = known.get(prompts[kept[k] as number]?.[field] ?? '');
    if (rank === undefined) return null;
    ranks.push(rank);
  }
  return ranks;
}

/** The size of the prompt's variation group, or 0 when it belongs to none. */
export function variationCount(
  sizes: ReadonlyMap<string, number>,
  prompt: Pick<BrowsedPrompt, 'variationGroup'>,
): number {
  return prompt.variationGroup === undefined ? 0 : (sizes.get(prompt.variationGroup) ?? 0);
}
