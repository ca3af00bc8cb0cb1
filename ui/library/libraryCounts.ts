// The counts beside folders, tags and variation badges, kept up to date from each change to the
// library rather than counted again: a star in a library of 100,000 prompts touches one record.
// The library arrays and their records are never changed in place, so the records that differ
// between two arrays are the ones that changed.

import { replacedPlaces } from '../model/listEdits';
import { tagList } from '../model/records';
import type { BrowsedPrompt } from './browsing';

export interface Counts {
  /**
   * By folder id, plus 'all' (every prompt) and 'favorites' (every favourite); a folder without
   * prompts has no entry. The two are set last, so a prompt filed under a folder id 'all' or
   * 'favorites' cannot change them.
   */
  folderCounts: ReadonlyMap<string, number>;
  /**
   * Every tag with how often it is listed (twice in one prompt counts twice), most frequent
   * first; tags listed equally often in the order in which they first appear.
   */
  tagCounts: readonly [string, number][];
  /** Members per variation group id. */
  variationSizes: ReadonlyMap<string, number>;
}

/** Where two library arrays differ: `before[start, beforeEnd)` became `after[start, afterEnd)`. */
function difference(before: readonly unknown[], after: readonly unknown[]) {
  let start = 0;
  const shorter = Math.min(before.length, after.length);
  while (start < shorter && before[start] === after[start]) start++;
  let beforeEnd = before.length;
  let afterEnd = after.length;
  while (beforeEnd > start && afterEnd > start && before[beforeEnd - 1] === after[afterEnd - 1]) {
    beforeEnd--;
    afterEnd--;
  }
  return { start, beforeEnd, afterEnd };
}

/**
 * The records that left and joined the library between two arrays, and where they joined; where
 * the new array says which places it replaced, only those are looked at.
 */
function changeBetween(before: readonly BrowsedPrompt[], after: readonly BrowsedPrompt[]) {
  const places = replacedPlaces(before, after);
  if (places !== undefined) {
    const changed = places.filter((place) => before[place] !== after[place]);
    return {
      removed: changed.map((place) => before[place] as BrowsedPrompt),
      added: changed.map((place) => after[place] as BrowsedPrompt),
      at: 'middle' as const,
    };
  }
  const { start, beforeEnd, afterEnd } = difference(before, after);
  return {
    removed: before.slice(start, beforeEnd),
    added: after.slice(start, afterEnd),
    at:
      start === before.length
        ? ('end' as const)
        : start === 0
          ? ('start' as const)
          : ('middle' as const),
  };
}

/** Beyond this many changed records, counting everything again costs no more. */
const RECOUNT_AFTER = 2000;

/** Counts by key: a folder id, a variation group, a tag. Tags keep their first appearance order. */
type Tally = Map<string, number>;

function add(tally: Tally, key: string | undefined, by: number): void {
  if (key === undefined) return;
  const count = (tally.get(key) ?? 0) + by;
  if (count > 0) tally.set(key, count);
  else tally.delete(key);
}

export class LibraryCounts {
  private prompts: readonly BrowsedPrompt[] = [];
  private readonly folders: Tally = new Map();
  private favorites = 0;
  private readonly groups: Tally = new Map();
  private tags: Tally = new Map();
  private counts: Counts = { folderCounts: new Map(), tagCounts: [], variationSizes: new Map() };

  constructor(prompts: readonly BrowsedPrompt[] = []) {
    this.recount(prompts);
  }

  /** The counts for the library, worked out from the change since the last call. */
  of(prompts: readonly BrowsedPrompt[]): Counts {
    if (prompts === this.prompts) return this.counts;
    const { removed, added, at } = changeBetween(this.prompts, prompts);
    if (removed.length + added.length > RECOUNT_AFTER) {
      this.recount(prompts);
      return this.counts;
    }
    const folders = this.recountFolders(removed, added);
    const groups = this.recountGroups(removed, added);
    const tags = this.retag(removed, added, at, prompts);
    this.prompts = prompts;
    this.counts = {
      folderCounts: folders ? this.folderOutput(prompts.length) : this.counts.folderCounts,
      tagCounts: tags ? [...this.tags].sort((a, b) => b[1] - a[1]) : this.counts.tagCounts,
      variationSizes: groups ? new Map(this.groups) : this.counts.variationSizes,
    };
    return this.counts;
  }

  private recount(prompts: readonly BrowsedPrompt[]): void {
    this.parsedTags = new Map();
    this.prompts = [];
    this.folders.clear();
    this.groups.clear();
    this.tags = new Map();
    this.favorites = 0;
    this.recountFolders([], prompts);
    this.recountGroups([], prompts);
    for (const prompt of prompts) for (const tag of this.tagsOf(prompt)) add(this.tags, tag, 1);
    this.prompts = prompts;
    this.counts = {
      folderCounts: this.folderOutput(prompts.length),
      tagCounts: [...this.tags].sort((a, b) => b[1] - a[1]),
      variationSizes: new Map(this.groups),
    };
  }

  /** Whether the folder counts changed. */
  private recountFolders(removed: readonly BrowsedPrompt[], added: readonly BrowsedPrompt[]) {
    let changed = removed.length !== added.length;
    for (const [list, by] of [
      [removed, -1],
      [added, 1],
    ] as const) {
      for (const prompt of list) {
        add(this.folders, prompt.folder, by);
        if (prompt.favorite === true) this.favorites += by;
      }
    }
    changed ||= removed.some(
      (prompt, k) =>
        prompt.folder !== added[k]?.folder ||
        (prompt.favorite === true) !== (added[k]?.favorite === true),
    );
    return changed;
  }

  /** Whether the variation group sizes changed. */
  private recountGroups(removed: readonly BrowsedPrompt[], added: readonly BrowsedPrompt[]) {
    for (const prompt of removed) add(this.groups, prompt.variationGroup, -1);
    for (const prompt of added) add(this.groups, prompt.variationGroup, 1);
    return (
      removed.length !== added.length ||
      removed.some((prompt, k) => prompt.variationGroup !== added[k]?.variationGroup)
    );
  }

  /**
   * Whether the tag counts changed. Ties go by first appearance, which prompts added at either
   * end of the list keep simple to follow: at the end, their new tags appear last; at the start,
   * their tags appear first. Any other change of tags counts them all again.
   */
  private retag(
    removed: readonly BrowsedPrompt[],
    added: readonly BrowsedPrompt[],
    at: 'start' | 'middle' | 'end',
    prompts: readonly BrowsedPrompt[],
  ): boolean {
    if (
      removed.length === added.length &&
      removed.every((prompt, k) => prompt.tags === added[k]?.tags)
    ) {
      return false;
    }
    const addedTags = added.flatMap((prompt) => this.tagsOf(prompt));
    if (removed.length > 0 || at === 'middle') {
      this.tags = new Map();
      for (const prompt of prompts) for (const tag of this.tagsOf(prompt)) add(this.tags, tag, 1);
    } else if (at === 'end') {
      for (const tag of addedTags) add(this.tags, tag, 1);
    } else {
      const tags: Tally = new Map();
      for (const tag of addedTags) add(tags, tag, 1);
      for (const [tag, count] of this.tags) add(tags, tag, count);
      this.tags = tags;
    }
    return true;
  }

  /**
   * The prompt's tag list, parsed once per tags text: most texts recur across a library, and
   * parsing 100,000 of them is most of a first count.
   */
  private tagsOf(prompt: BrowsedPrompt): readonly string[] {
    const text = prompt.tags ?? '';
    let tags = this.parsedTags.get(text);
    if (tags === undefined) {
      tags = tagList(prompt);
      this.parsedTags.set(text, tags);
    }
    return tags;
  }

  private parsedTags = new Map<string, readonly string[]>();

  private folderOutput(total: number): ReadonlyMap<string, number> {
    const counts = new Map(this.folders);
    counts.set('all', total);
    counts.set('favorites', this.favorites);
    return counts;
  }
}
