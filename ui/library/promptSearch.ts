// Which prompts a search text matches, among the ones the other filters keep. A keystroke on a
// library of 100,000 prompts costs little because everything it reads is kept: the query of each
// text (parsed once), each record's texts and derived values (made once per record version), the
// matches of each term and of each whole text of the current view (the last ones typed).

import { isMissingPicture } from '../storage/pictureUrls';
import { perRecord } from '../model/perRecord';
import { isVideo, ratingOf, tagList, type Folder, type Prompt } from '../model/records';
import {
  parseSearch,
  type ClauseGroup,
  type SearchProblem,
  type SearchQuery,
  type Term,
  type TextField,
} from './searchQuery';
import { intersect, subtract, union } from './sortedPositions';
import { RecordTexts, TextSearch } from './textSearch';

/** The fields a search reads; a full prompt or one without its pictures both qualify. */
export type SearchedPrompt = Pick<
  Prompt,
  | 'id'
  | 'type'
  | 'title'
  | 'promptText'
  | 'negativePrompt'
  | 'tags'
  | 'notes'
  | 'platform'
  | 'modelVersion'
  | 'folder'
  | 'favorite'
  | 'pinned'
  | 'rating'
  | 'seed'
  | 'createdAt'
  | 'updatedAt'
  | 'image'
  | 'startFrame'
  | 'endFrame'
  | 'referenceImage'
>;

/** What a search reads besides the prompts. */
export interface SearchContext {
  /** The folder list: a prompt's folder is named by its id. */
  folders: readonly Pick<Folder, 'id' | 'name' | 'system'>[];
  /** The ids of the prompts with at least one earlier version kept. */
  promptsWithHistory: ReadonlySet<string>;
}

export const EMPTY_SEARCH_CONTEXT: SearchContext = { folders: [], promptsWithHistory: new Set() };

/** How many texts' queries and matches, and how many terms' matches, are remembered. */
const REMEMBERED = 64;

/**
 * Prompts kept are few, for a text, below one in this many candidates: reading their texts then
 * costs less than searching all, even from an earlier search's matches.
 */
const FEW = 8;

type TextTerm = Extract<Term, { kind: 'text' | 'field' }>;

/**
 * Finds the prompts a search text matches. One search serves one controller, whose library
 * arrays and records are never changed in place: a record's identity stands for its version, and
 * a new array, new candidates or a new context let go of every match remembered.
 */
export class PromptSearch {
  /** The five fields every word is looked for in, joined so that one search reads all of them. */
  private readonly everywhere = new TextSearch(new RecordTexts(searchText), {
    separator: FIELD_BREAK,
    fieldsOf: searchedFields,
  });
  private readonly fields = new Map<TextField, TextSearch<SearchedPrompt>>();
  private readonly queries = new Map<string, SearchQuery>();
  private readonly tagsOf = perRecord(tagList);
  private readonly pictured = perRecord(hasPicture);
  private readonly timeOf = {
    createdAt: perRecord((prompt: SearchedPrompt) => Date.parse(prompt.createdAt ?? '')),
    updatedAt: perRecord((prompt: SearchedPrompt) => Date.parse(prompt.updatedAt ?? '')),
  };

  /** What the remembered matches below were found among. */
  private basis: {
    prompts: readonly SearchedPrompt[];
    candidates: readonly number[];
    context: SearchContext;
    all: Int32Array | null;
  } | null = null;
  /** The matches of the terms other than texts (those the text searches remember), by term. */
  private readonly termMatches = new Map<string, Int32Array>();
  /** The matches of whole texts; null where the text left every term out. */
  private readonly textMatches = new Map<string, Int32Array | null>();

  /** The query a search text stands for. */
  query(text: string): SearchQuery {
    return remembered(this.queries, text, () => parseSearch(text));
  }

  /** What the search left out of the text, and why; none for a plain search. */
  problems(text: string): readonly SearchProblem[] {
    const query = this.query(text);
    return query.kind === 'terms' ? query.problems : [];
  }

  /**
   * The positions of the candidates (ascending library positions) that the text matches, in
   * library order; null when the text searches nothing (it is blank, or every term of it was
   * left out), so every candidate is shown.
   */
  matches(
    prompts: readonly SearchedPrompt[],
    candidates: readonly number[],
    text: string,
    context: SearchContext,
  ): Int32Array | null {
    if (text.trim() === '') return null;
    const query = this.query(text);
    if (query.kind === 'plain') {
      return this.everywhere.search(prompts, candidates, text.toLowerCase());
    }
    const basis = this.basis;
    if (
      basis === null ||
      basis.prompts !== prompts ||
      basis.candidates !== candidates ||
      basis.context.folders !== context.folders ||
      basis.context.promptsWithHistory !== context.promptsWithHistory
    ) {
      this.basis = { prompts, candidates, context, all: null };
      this.termMatches.clear();
      this.textMatches.clear();
    }
    return remembered(this.textMatches, text, () => this.allOf(query.groups));
  }

  /**
   * The candidates every group holds for. Texts come last: once the other terms keep few
   * prompts, a text is read in those alone instead of searched for among all the candidates
   * (a seed range typed before a word makes the word cost nothing).
   */
  private allOf(groups: readonly ClauseGroup[]): Int32Array | null {
    if (groups.length === 0) return null;
    const included: Int32Array[] = [];
    const excluded: Int32Array[] = [];
    const texts: { term: TextTerm; negated: boolean }[] = [];
    for (const group of groups) {
      const [only] = group;
      if (group.length === 1 && only !== undefined) {
        const { term, negated } = only;
        if (term.kind === 'text' || term.kind === 'field') texts.push({ term, negated });
        else (negated ? excluded : included).push(this.termMatchesOf(term));
        continue;
      }
      const each = group.map(({ term, negated }) => {
        const found = this.termMatchesOf(term);
        return negated ? subtract(this.everyCandidate(), found) : found;
      });
      included.push(each.reduce(union));
    }
    // The smallest first: each step then keeps at most what the last one kept.
    included.sort((a, b) => a.length - b.length);
    let result = included[0] ?? null;
    for (const found of included.slice(1)) result = intersect(result as Int32Array, found);
    for (const found of excluded) result = subtract(result ?? this.everyCandidate(), found);
    // The texts that must be there before those that must not, which only take away.
    texts.sort((a, b) => Number(a.negated) - Number(b.negated));
    const { prompts, candidates } = this.basis as NonNullable<PromptSearch['basis']>;
    for (const { term, negated } of texts) {
      const search = this.textSearchOf(term);
      if (result !== null && result.length * FEW < candidates.length) {
        result = search.among(prompts, result, term.needle, !negated);
        continue;
      }
      const found = search.search(prompts, candidates, term.needle);
      if (negated) result = subtract(result ?? this.everyCandidate(), found);
      else result = result === null ? found : intersect(result, found);
    }
    return result ?? this.everyCandidate();
  }

  private everyCandidate(): Int32Array {
    const basis = this.basis as NonNullable<PromptSearch['basis']>;
    basis.all ??= Int32Array.from(basis.candidates);
    return basis.all;
  }

  /** The candidates for which the term holds. */
  private termMatchesOf(term: Term): Int32Array {
    const { prompts, candidates, context } = this.basis as NonNullable<PromptSearch['basis']>;
    if (term.kind === 'text' || term.kind === 'field') {
      return this.textSearchOf(term).search(prompts, candidates, term.needle);
    }
    return remembered(this.termMatches, JSON.stringify(term), () => {
      const holds = this.test(term, context);
      const found = new Int32Array(candidates.length);
      let count = 0;
      for (let k = 0; k < candidates.length; k++) {
        const index = candidates[k] as number;
        if (holds(prompts[index] as SearchedPrompt)) found[count++] = index;
      }
      return found.slice(0, count);
    });
  }

  /** Whether a term other than a text holds for a prompt. */
  private test(
    term: Exclude<Term, TextTerm>,
    context: SearchContext,
  ): (prompt: SearchedPrompt) => boolean {
    switch (term.kind) {
      case 'folder': {
        const names = folderNames(context.folders);
        const uncategorized = UNCATEGORIZED.includes(term.needle);
        return ({ folder }) => {
          const name = folder === undefined ? undefined : names.get(folder);
          return name === undefined ? uncategorized : name.includes(term.needle);
        };
      }
      case 'tag':
        return (prompt) => this.tagsOf(prompt).includes(term.tag);
      case 'type':
        return (prompt) => isVideo(prompt) === term.video;
      case 'seed':
        return ({ seed }) => typeof seed === 'number' && seed >= term.from && seed <= term.to;
      case 'rating':
        return (prompt) => {
          const rating = ratingOf(prompt);
          return rating >= term.from && rating <= term.to;
        };
      case 'date': {
        const timeOf = this.timeOf[term.field];
        return (prompt) => {
          const time = timeOf(prompt);
          return time >= term.from && time < term.to;
        };
      }
      case 'flag':
        switch (term.flag) {
          case 'favorite':
            return ({ favorite }) => favorite === true;
          case 'pinned':
            return ({ pinned }) => pinned === true;
          case 'picture':
            return this.pictured;
          case 'history':
            return ({ id }) => context.promptsWithHistory.has(id);
        }
    }
  }

  /** The search of the texts a text term reads: the five fields, or its own field. */
  private textSearchOf(term: TextTerm): TextSearch<SearchedPrompt> {
    if (term.kind === 'text') return this.everywhere;
    const { field } = term;
    let search = this.fields.get(field);
    if (search === undefined) {
      search = new TextSearch(new RecordTexts((prompt) => lowerCase(prompt[field])));
      this.fields.set(field, search);
    }
    return search;
  }
}

/** The value remembered under the key, made now if there is none; the last used is kept longest. */
function remembered<V>(map: Map<string, V>, key: string, make: () => V): V {
  const value = map.has(key) ? (map.get(key) as V) : make();
  map.delete(key);
  map.set(key, value);
  if (map.size > REMEMBERED) map.delete(map.keys().next().value as string);
  return value;
}

/** What joins the searched fields in a search text: NUL, which no one types. */
const FIELD_BREAK = '\u0000';

/** The name a prompt in no folder, or in one that no longer exists, goes by. */
const UNCATEGORIZED = 'uncategorized';

function lowerCase(value: unknown): string {
  return typeof value === 'string' ? value.toLowerCase() : '';
}

/** The prompt's searched fields (title, prompt text, tags, notes, platform; an absent one as ''), lower-cased. */
function searchedFields({ title, promptText, tags, notes, platform }: SearchedPrompt): string[] {
  return [title, promptText, tags, notes, platform].map((field) => (field ?? '').toLowerCase());
}

function searchText(prompt: SearchedPrompt): string {
  return searchedFields(prompt).join(FIELD_BREAK);
}

/** The user folders' names in lower case, by id; the system folders hold no prompt. */
function folderNames(folders: SearchContext['folders']): Map<string, string> {
  return new Map(
    folders
      .filter((folder) => folder.system !== true)
      .map((folder) => [folder.id, lowerCase(folder.name)]),
  );
}

/**
 * Whether the prompt has a picture it shows: an image, or for a video a start frame, end frame
 * or reference image. A picture whose file is gone shows "No image", and counts as none.
 */
function hasPicture(prompt: SearchedPrompt): boolean {
  const kinds = isVideo(prompt)
    ? ([prompt.startFrame, prompt.endFrame, prompt.referenceImage] as const)
    : ([prompt.image] as const);
  return kinds.some(
    (picture) => typeof picture === 'string' && picture !== '' && !isMissingPicture(picture),
  );
}
