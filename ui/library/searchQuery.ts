// The search box's text read as a query. A text that holds none of the forms below is searched as
// it always was: one case-blind substring over title, prompt text, tags, notes and platform. A
// text that holds at least one is read as terms that must all hold:
//
//   field:value        title, prompt, neg, notes, platform, model (case-blind substring), tag
//                      (one exact tag), folder (the folder's name), type (image or video); a value
//                      may be quoted: title:"golden hour"
//   seed:N, seed:N-M   rating:N, rating:>=N, rating:<=N (0 to 5; no rating is 0)
//   is:favorite, is:pinned, has:picture, has:history
//   created:D, updated:D   D is YYYY, YYYY-MM, YYYY-MM-DD or a range D..D, in the local calendar
//   "a phrase"         -term (excludes any term)    a OR b (either holds)    bare words
//
// What counts as a form, so that ordinary searches keep their meaning: a closed, non-blank quoted
// phrase that starts a word; a known field name, a colon and a value; a minus before a quoted
// phrase, a field term or a word that starts with a letter; and OR in capitals between two terms.
// So 16:9, http://x, cat:1.2, a lone -, --ar, -1, 5", "" and "cats or dogs" change nothing.
//
// Once a text holds a form, what the search cannot read (a value a field does not take, an
// unknown field name, a field without a value, a lone minus, empty quotes, an OR without a term
// on each side) is left out of the search, as if it had not been typed, and named among the
// problems, which the window shows under the search box. Left out, it can only widen the result.

/** Text fields a `field:value` term searches alone, by the record member that holds them. */
export type TextField =
  'title' | 'promptText' | 'negativePrompt' | 'notes' | 'platform' | 'modelVersion';

/** What one term asks of a prompt. Text needles are lower-cased; ranges are inclusive. */
export type Term =
  /** The needle in any of title, prompt text, tags, notes and platform. */
  | { kind: 'text'; needle: string }
  | { kind: 'field'; field: TextField; needle: string }
  /** The needle in the name of the prompt's folder ("Uncategorized" for none). */
  | { kind: 'folder'; needle: string }
  /** The tag in the prompt's tag list, case included. */
  | { kind: 'tag'; tag: string }
  | { kind: 'type'; video: boolean }
  | { kind: 'seed'; from: number; to: number }
  | { kind: 'rating'; from: number; to: number }
  | { kind: 'flag'; flag: 'favorite' | 'pinned' | 'picture' | 'history' }
  /** A time from `from` up to, not including, `to`, in milliseconds since the epoch. */
  | { kind: 'date'; field: 'createdAt' | 'updatedAt'; from: number; to: number };

interface Clause {
  term: Term;
  /** The term must not hold. */
  negated: boolean;
}

/** Clauses joined by OR: at least one holds. */
export type ClauseGroup = readonly Clause[];

/** A part of the text the search left out, as typed, and why. */
export interface SearchProblem {
  text: string;
  reason: string;
}

export type SearchQuery =
  | { kind: 'plain' }
  | {
      kind: 'terms';
      /** Every group must hold; none at all when every term was left out. */
      groups: readonly ClauseGroup[];
      problems: readonly SearchProblem[];
    };

/** The query a search text stands for. */
export function parseSearch(text: string): SearchQuery {
  const tokens = tokenize(text);
  const joins = tokens.map(
    (token, k) =>
      token.type === 'or' &&
      k > 0 &&
      k < tokens.length - 1 &&
      tokens[k - 1]?.type !== 'or' &&
      tokens[k + 1]?.type !== 'or',
  );
  if (!tokens.some((token, k) => joins[k] === true || (token.type !== 'or' && token.form))) {
    return { kind: 'plain' };
  }
  const groups: Clause[][] = [];
  const problems: SearchProblem[] = [];
  let joinNext = false;
  tokens.forEach((token, k) => {
    if (token.type === 'or') {
      if (joins[k] === true) joinNext = true;
      else problems.push({ text: token.text, reason: 'OR needs a term on each side' });
      return;
    }
    // An OR's group is made with its first term; one whose terms were all left out is none.
    if (!joinNext) groups.push([]);
    joinNext = false;
    if (token.type === 'problem') problems.push(token.problem);
    else groups[groups.length - 1]?.push(token.clause);
  });
  return { kind: 'terms', groups: groups.filter((group) => group.length > 0), problems };
}

/** A word, phrase or term of the text; `form` says whether it makes the text a query. */
type Token =
  | { type: 'or'; text: string }
  | { type: 'clause'; clause: Clause; form: boolean }
  | { type: 'problem'; problem: SearchProblem; form: boolean };

const SPACE = /\s/;
const FIELD_NAME = /[A-Za-z]+:/y;
const LETTER = /^\p{L}/u;

function tokenize(text: string): Token[] {
  const tokens: Token[] = [];
  let at = 0;
  while (at < text.length) {
    if (SPACE.test(text[at] as string)) {
      at++;
      continue;
    }
    const start = at;
    const minus = text[at] === '-';
    const read = readPart(text, minus ? at + 1 : at);
    at = read.end;
    const typed = text.slice(start, at);
    if (!minus) {
      tokens.push(
        read.part.type === 'word' && typed === 'OR'
          ? { type: 'or', text: typed }
          : token(read.part, typed, false),
      );
    } else if (read.part.type === 'word' && !LETTER.test(read.part.text)) {
      // A lone minus, a parameter (--ar) or a negative number (-1): the text as typed.
      tokens.push(
        typed === '-'
          ? {
              type: 'problem',
              problem: { text: typed, reason: 'a minus needs a term right after it' },
              form: false,
            }
          : token({ type: 'word', text: typed }, typed, false),
      );
    } else {
      tokens.push(token(read.part, typed, true));
    }
  }
  return tokens;
}

/** What a part of the text is, before a minus is taken into account. */
type Part =
  | { type: 'word'; text: string }
  /** A quoted phrase; `closed` when its closing quote ends a word. */
  | { type: 'phrase'; text: string; closed: boolean }
  | { type: 'field'; name: string; value: string; known: FieldReader | undefined };

/** Reads the part that starts at `from`: up to the next space, or past a quoted text. */
function readPart(text: string, from: number): { part: Part; end: number } {
  if (text[from] === '"') {
    const quoted = readQuoted(text, from);
    return { part: { type: 'phrase', text: quoted.text, closed: quoted.closed }, end: quoted.end };
  }
  FIELD_NAME.lastIndex = from;
  if (FIELD_NAME.test(text)) {
    const valueStart = FIELD_NAME.lastIndex;
    const name = text.slice(from, valueStart - 1);
    const quoted = text[valueStart] === '"' ? readQuoted(text, valueStart) : undefined;
    const end = quoted?.end ?? wordEnd(text, valueStart);
    const value = quoted?.text ?? text.slice(valueStart, end);
    const known = Object.hasOwn(FIELDS, name.toLowerCase())
      ? FIELDS[name.toLowerCase()]
      : undefined;
    // After a name no field has, nothing, a path or a URL (note:, http://x, c:\x, a::b) makes
    // an ordinary word.
    if (known !== undefined || (value !== '' && !'/\\:'.includes(value[0] as string))) {
      return { part: { type: 'field', name, value, known }, end };
    }
  }
  const end = wordEnd(text, from);
  return { part: { type: 'word', text: text.slice(from, end) }, end };
}

function wordEnd(text: string, from: number): number {
  let end = from;
  while (end < text.length && !SPACE.test(text[end] as string)) end++;
  return end;
}

/**
 * The text between a quote at `from` and the next quote that ends a word (a space or the end of
 * the text after it), so that a quote inside a word (5") belongs to the phrase. Unclosed, the
 * phrase runs to the end of the text.
 */
function readQuoted(text: string, from: number): { text: string; end: number; closed: boolean } {
  for (let close = text.indexOf('"', from + 1); close >= 0; close = text.indexOf('"', close + 1)) {
    if (close + 1 === text.length || SPACE.test(text[close + 1] as string)) {
      return { text: text.slice(from + 1, close), end: close + 1, closed: true };
    }
  }
  return { text: text.slice(from + 1), end: text.length, closed: false };
}

function token(part: Part, typed: string, negated: boolean): Token {
  const problem = (reason: string, form: boolean): Token => ({
    type: 'problem',
    problem: { text: typed, reason },
    form,
  });
  const clause = (term: Term, form: boolean): Token => ({
    type: 'clause',
    clause: { term, negated },
    form,
  });
  switch (part.type) {
    case 'word':
      return clause({ kind: 'text', needle: part.text.toLowerCase() }, negated);
    case 'phrase': {
      const blank = part.text.trim() === '';
      if (blank) return problem('empty quotes', false);
      return clause({ kind: 'text', needle: part.text.toLowerCase() }, part.closed);
    }
    case 'field': {
      if (part.known === undefined) return problem(`there is no field "${part.name}"`, false);
      if (part.value.trim() === '') return problem('needs a value', false);
      const term = part.known(part.value);
      return typeof term === 'string' ? problem(term, true) : clause(term, true);
    }
  }
}

/** Reads a field's value (never blank) as its term, or says what the field takes instead. */
type FieldReader = (value: string) => Term | string;

const textField =
  (field: TextField): FieldReader =>
  (value) => ({ kind: 'field', field, needle: value.toLowerCase() });

/** One of the words (case-blind), each standing for its term. */
const oneOf =
  (takes: string, terms: Readonly<Record<string, Term>>): FieldReader =>
  (value) => {
    const word = value.toLowerCase();
    return (Object.hasOwn(terms, word) ? terms[word] : undefined) ?? takes;
  };

const WHOLE = /^\d+$/;
const WHOLE_RANGE = /^(\d+)-(\d+)$/;
const RATING = /^(>=|<=)?([0-5])$/;

const dateField =
  (field: 'createdAt' | 'updatedAt'): FieldReader =>
  (value) => {
    const span = dateSpan(value);
    return span === undefined
      ? 'a date is YYYY, YYYY-MM or YYYY-MM-DD, or a range such as 2025-01..2025-03'
      : { kind: 'date', field, ...span };
  };

/** The fields, by their names in lower case; a name is read case-blind. */
const FIELDS: Readonly<Record<string, FieldReader>> = {
  title: textField('title'),
  prompt: textField('promptText'),
  neg: textField('negativePrompt'),
  notes: textField('notes'),
  platform: textField('platform'),
  model: textField('modelVersion'),
  folder: (value) => ({ kind: 'folder', needle: value.toLowerCase() }),
  tag: (value) => ({ kind: 'tag', tag: value.trim() }),
  type: oneOf('type takes image or video', {
    image: { kind: 'type', video: false },
    video: { kind: 'type', video: true },
  }),
  seed: (value) => {
    const range = WHOLE_RANGE.exec(value) ?? [value, value, value];
    const [from, to] = [range[1] as string, range[2] as string];
    const span = { from: Number(from), to: Number(to) };
    return WHOLE.test(from) && WHOLE.test(to) && span.from <= span.to && Number.isFinite(span.to)
      ? { kind: 'seed', ...span }
      : 'seed takes a whole number or a range such as 100-200';
  },
  rating: (value) => {
    const match = RATING.exec(value);
    if (match === null) return 'rating takes 0 to 5, >=N or <=N';
    const stars = Number(match[2]);
    return {
      kind: 'rating',
      from: match[1] === '<=' ? 0 : stars,
      to: match[1] === '>=' ? 5 : stars,
    };
  },
  is: oneOf('is takes favorite or pinned', {
    favorite: { kind: 'flag', flag: 'favorite' },
    pinned: { kind: 'flag', flag: 'pinned' },
  }),
  has: oneOf('has takes picture or history', {
    picture: { kind: 'flag', flag: 'picture' },
    history: { kind: 'flag', flag: 'history' },
  }),
  created: dateField('createdAt'),
  updated: dateField('updatedAt'),
};

const DATE = /^(\d{4})(?:-(\d{2})(?:-(\d{2}))?)?$/;

/**
 * The times a date or a range of dates (A..B, A not after B) covers in the local calendar, as the
 * person reads the dates of their prompts and files: from the first moment of A up to the first
 * moment after B.
 */
function dateSpan(value: string): { from: number; to: number } | undefined {
  const parts = value.split('..');
  if (parts.length > 2) return undefined;
  const first = calendarSpan(parts[0] as string);
  const last = parts.length === 2 ? calendarSpan(parts[1] as string) : first;
  if (first === undefined || last === undefined || first.from > last.from) return undefined;
  return { from: first.from, to: last.to };
}

function calendarSpan(text: string): { from: number; to: number } | undefined {
  const match = DATE.exec(text);
  if (match === null) return undefined;
  const year = Number(match[1]);
  const month = match[2] === undefined ? undefined : Number(match[2]) - 1;
  const day = match[3] === undefined ? undefined : Number(match[3]);
  if (month !== undefined && (month < 0 || month > 11)) return undefined;
  if (day !== undefined && (day < 1 || day > daysInMonth(year, month as number))) return undefined;
  if (day !== undefined) {
    return {
      from: localDay(year, month as number, day),
      to: localDay(year, month as number, day + 1),
    };
  }
  if (month !== undefined)
    return { from: localDay(year, month, 1), to: localDay(year, month + 1, 1) };
  return { from: localDay(year, 0, 1), to: localDay(year + 1, 0, 1) };
}

/** The first moment of a local calendar day; a day or month past the end runs on into the next. */
function localDay(year: number, month: number, day: number): number {
  // setFullYear, since the Date constructor reads the years 0 to 99 as 1900 to 1999.
  const date = new Date(2000, 0, 1);
  date.setFullYear(year, month, day);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
}

function daysInMonth(year: number, month: number): number {
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month] as number;
}
