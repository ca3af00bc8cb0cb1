// Tags across the library: what a rename, a merge or a removal makes of one prompt's tags, which
// tags a field offers as the person types, and the order of the tag list. A prompt keeps its tags
// as one comma-separated text; a tag is compared exactly, case included, as the tag filter does.

import { tagList } from '../model/records';

/** Why a new name cannot be a tag, or null when it can. */
export function tagNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return 'A tag needs a name';
  if (trimmed.includes(',')) return "A tag can't contain a comma";
  return null;
}

/** The tags as a prompt stores them. */
function tagsText(tags: readonly string[]): string {
  return tags.join(', ');
}

/**
 * The prompt's tags with `from` renamed to `to`, or undefined when it does not carry `from`. The
 * renamed tag is kept once, also where the prompt already carried `to` or listed `from` twice.
 */
export function renamedTags(
  tags: string | undefined,
  from: string,
  to: string,
): string | undefined {
  // Most prompts do not hold the text at all, and this is asked of every prompt of the library.
  if (tags === undefined || !tags.includes(from)) return undefined;
  const list = tagList({ tags });
  if (!list.includes(from)) return undefined;
  const renamed: string[] = [];
  for (const tag of list) {
    const next = tag === from ? to : tag;
    if (next === to && renamed.includes(to)) continue;
    renamed.push(next);
  }
  return tagsText(renamed);
}

/** The prompt's tags without any of `removed`, or undefined when it carries none of them. */
export function withoutTags(
  tags: string | undefined,
  removed: ReadonlySet<string>,
): string | undefined {
  if (tags === undefined) return undefined;
  const list = tagList({ tags });
  const kept = list.filter((tag) => !removed.has(tag));
  return kept.length === list.length ? undefined : tagsText(kept);
}

/** The prompt's tags with those of `added` it lacks at the end, or undefined when it has them all. */
export function withTags(tags: string | undefined, added: readonly string[]): string | undefined {
  const list = tagList({ tags });
  const missing = added.filter((tag, index) => !list.includes(tag) && added.indexOf(tag) === index);
  return missing.length === 0 ? undefined : tagsText([...list, ...missing]);
}

/** How long the list of tags a field offers is at most. */
const SUGGESTIONS_SHOWN = 8;

/**
 * The tags offered for a tags field's text: those that begin with what is typed after the last
 * comma (case aside), most used first, with case kept as stored, leaving out tags the text already
 * lists. Nothing is offered before a letter is typed.
 */
export function tagSuggestions(
  text: string,
  tagCounts: readonly (readonly [string, number])[],
  limit: number = SUGGESTIONS_SHOWN,
): string[] {
  const comma = text.lastIndexOf(',');
  const typed = text
    .slice(comma + 1)
    .trimStart()
    .toLowerCase();
  if (typed === '') return [];
  const listed = new Set(tagList({ tags: text.slice(0, comma + 1) }));
  const offered: string[] = [];
  for (const [tag] of tagCounts) {
    if (!tag.toLowerCase().startsWith(typed) || listed.has(tag)) continue;
    offered.push(tag);
    if (offered.length === limit) break;
  }
  return offered;
}

/** The text with what is typed after its last comma completed to `tag`, ready for the next. */
export function completedTags(text: string, tag: string): string {
  const head = text.slice(0, text.lastIndexOf(',') + 1);
  return `${head === '' ? '' : `${head} `}${tag}, `;
}

export type TagOrder = 'count' | 'name';

/**
 * The tags the manager lists: those whose name holds the filter (case aside), by count (most used
 * first, then by name) or by name.
 */
export function listedTags(
  tagCounts: readonly (readonly [string, number])[],
  order: TagOrder,
  filter: string,
  compare: (a: string, b: string) => number,
): [string, number][] {
  const needle = filter.trim().toLowerCase();
  const listed = tagCounts
    .filter(([tag]) => needle === '' || tag.toLowerCase().includes(needle))
    .map(([tag, count]): [string, number] => [tag, count]);
  return listed.sort((a, b) =>
    order === 'count' ? b[1] - a[1] || compare(a[0], b[0]) : compare(a[0], b[0]) || b[1] - a[1],
  );
}

/**
 * How many prompts carry each tag (a prompt that lists a tag twice counts once). Tag texts recur
 * across a library, so each is split once.
 */
export function tagPromptCounts(
  prompts: readonly { readonly tags?: string }[],
): Map<string, number> {
  const counts = new Map<string, number>();
  const split = new Map<string, readonly string[]>();
  for (const { tags } of prompts) {
    if (tags === undefined || tags === '') continue;
    let unique = split.get(tags);
    if (unique === undefined) {
      unique = [...new Set(tagList({ tags }))];
      split.set(tags, unique);
    }
    for (const tag of unique) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  }
  return counts;
}
