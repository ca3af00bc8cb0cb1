// The values computed from the state for the window: the prompt list it shows and the counts
// beside folders, tags and variation badges. Each is recomputed only when what it reads has
// changed, so a keystroke in the search box does not recount the tags.

import type { Prompt } from '../client/records';
import {
  folderCounts,
  tagCounts,
  variationGroupSizes,
  visiblePrompts,
  type Compare,
} from './browsing';
import type { LibraryState } from './LibraryState';

export interface DerivedValues {
  visiblePrompts: readonly Prompt[];
  /** By folder id, plus 'all' and 'favorites'; a folder without prompts has no entry. */
  folderCounts: ReadonlyMap<string, number>;
  /** Most used first. */
  tagCounts: readonly [string, number][];
  /** Members per variation group id. */
  variationSizes: ReadonlyMap<string, number>;
}

/** The state fields the visible prompts depend on, besides the prompts themselves. */
const VIEW_FIELDS = [
  'activeFolder',
  'searchText',
  'activeTags',
  'tagMode',
  'variationGroup',
  'typeFilter',
  'sortBy',
] as const;

/** A function from state to derived values that remembers its last answer. */
export function deriveValues(compare: Compare): (state: LibraryState) => DerivedValues {
  let last: { state: LibraryState; values: DerivedValues } | undefined;
  return (state) => {
    if (last?.state === state) return last.values;
    const previous = last;
    const samePrompts = previous?.state.prompts === state.prompts;
    const sameView =
      samePrompts && VIEW_FIELDS.every((field) => previous?.state[field] === state[field]);
    const values: DerivedValues =
      previous !== undefined && samePrompts
        ? {
            ...previous.values,
            visiblePrompts: sameView
              ? previous.values.visiblePrompts
              : visiblePrompts(state.prompts, state, compare),
          }
        : {
            visiblePrompts: visiblePrompts(state.prompts, state, compare),
            folderCounts: folderCounts(state.prompts),
            tagCounts: tagCounts(state.prompts),
            variationSizes: variationGroupSizes(state.prompts),
          };
    last = { state, values };
    return values;
  };
}
