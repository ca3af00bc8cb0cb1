// The values computed from the state for the window: the prompt list it shows and the counts
// beside folders, tags and variation badges. Each is worked out again only when what it reads has
// changed, and from the change: a keystroke in the search box does not recount the tags, and a
// star does not sort the library again.

import type { DeepReadonly } from '../model/deepReadonly';
import type { Prompt } from '../model/records';
import { Browser, type Compare } from './browsing';
import { LibraryCounts, type Counts } from './libraryCounts';
import type { LibraryState } from './LibraryState';
import type { SearchProblem } from './searchQuery';

export interface DerivedValues extends Counts {
  visiblePrompts: readonly DeepReadonly<Prompt>[];
  /** What the search left out of the search text, and why. */
  searchProblems: readonly SearchProblem[];
}

/**
 * The state fields the visible prompts depend on, besides the prompts themselves: the view, and
 * what a search reads besides the prompts (folder names, which prompts have a history).
 */
const VIEW_FIELDS = [
  'activeFolder',
  'searchText',
  'activeTags',
  'tagMode',
  'variationGroup',
  'typeFilter',
  'sortBy',
  'folders',
  'promptsWithHistory',
] as const;

/**
 * A function from state to derived values for one controller, which keeps what makes the next
 * answer cheap (the view, each record's search text, the counts) and remembers its last answer.
 */
export function deriveValues(compare: Compare): (state: LibraryState) => DerivedValues {
  const browser = new Browser(compare);
  const counts = new LibraryCounts();
  let last: { state: LibraryState; values: DerivedValues } | undefined;
  return (state) => {
    if (last?.state === state) return last.values;
    const previous = last;
    const sameView =
      previous?.state.prompts === state.prompts &&
      VIEW_FIELDS.every((field) => previous.state[field] === state[field]);
    const values: DerivedValues = {
      ...counts.of(state.prompts),
      visiblePrompts:
        previous !== undefined && sameView
          ? previous.values.visiblePrompts
          : browser.visiblePrompts(state.prompts, state, state),
      searchProblems: browser.searchProblems(state.searchText),
    };
    last = { state, values };
    return values;
  };
}
