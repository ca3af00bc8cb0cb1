// The "parameters" text that the widespread Stable Diffusion web UIs (A1111, Forge and their
// kin) write into their pictures: the prompt on one or more lines, then optionally a line
// beginning "Negative prompt:" that may go on over further lines, then one line of settings,
// "Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: 1, …". Values that hold commas are written
// in double quotes with JSON escapes.

export type ParameterPair = readonly [key: string, value: string];

export interface WebUiParameters {
  prompt: string;
  negativePrompt: string;
  /** The settings in the order written, quoted values unquoted. Empty without a settings line. */
  parameters: ParameterPair[];
  /** The settings line as written, with any lines after it; empty without a settings line. */
  parameterLine: string;
  /** Set when the settings line held more than PARAMETER_LIMIT pairs, the rest left out. */
  cut?: true;
}

// The text is read with searches and slices of it, each part of it looked at a bounded number of
// times: a parameters text may be megabytes of lines or of commas, and a piece of work for each
// (a string, an array, a match) made a few megabytes take seconds.

/** Whether the UTF-16 unit is one that String.prototype.trim and \s take as white space. */
function isSpace(c: number): boolean {
  return c <= 0x20
    ? c === 0x20 || (c >= 0x09 && c <= 0x0d)
    : c === 0xa0 ||
        c === 0x1680 ||
        (c >= 0x2000 && c <= 0x200a) ||
        c === 0x2028 ||
        c === 0x2029 ||
        c === 0x202f ||
        c === 0x205f ||
        c === 0x3000 ||
        c === 0xfeff;
}

/** A word character, as \w: a letter or digit of ASCII, or an underscore. */
function isWord(c: number): boolean {
  return (
    (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x5f
  );
}

/** A character a key may hold after its first: a word character, a space or `-/.()`. */
function isKeyChar(c: number): boolean {
  return (
    isWord(c) || c === 0x20 || c === 0x2d || c === 0x2f || c === 0x2e || c === 0x28 || c === 0x29
  );
}

/**
 * The most settings taken from one line. The web UIs write a few dozen; a line of hundreds of
 * thousands (a few megabytes of "a: b, ") would make as many pairs while the window waits.
 */
export const PARAMETER_LIMIT = 1000;

/**
 * A piece of a settings line that is not blank: where its text begins (after white space),
 * where it ends, and where its key ends at the colon (-1 when it has no key). The line is cut at
 * the commas outside double quotes; a key is a word, then words, spaces, hyphens, slashes, dots
 * and brackets. Kept in one object that each step overwrites: a line may have millions.
 */
interface Piece {
  at: number;
  end: number;
  keyEnd: number;
}

/**
 * The next piece that is not blank, from `from` up to `end` of the text, into `piece`; false
 * when there is none.
 */
function nextPiece(text: string, from: number, end: number, piece: Piece): boolean {
  for (let start = from; start <= end;) {
    let pieceEnd = end;
    let quoted = false;
    for (let i = start; i < end; i++) {
      const c = text.charCodeAt(i);
      if (quoted) {
        if (c === 0x5c) i++;
        else if (c === 0x22) quoted = false;
      } else if (c === 0x22) quoted = true;
      else if (c === 0x2c) {
        pieceEnd = i;
        break;
      }
    }
    let at = start;
    while (at < pieceEnd && isSpace(text.charCodeAt(at))) at++;
    if (at < pieceEnd) {
      let keyEnd = at;
      if (isWord(text.charCodeAt(at))) {
        keyEnd++;
        while (keyEnd < pieceEnd && isKeyChar(text.charCodeAt(keyEnd))) keyEnd++;
      }
      const keyed = keyEnd > at && keyEnd < pieceEnd && text.charCodeAt(keyEnd) === 0x3a;
      piece.at = at;
      piece.end = pieceEnd;
      piece.keyEnd = keyed ? keyEnd : -1;
      return true;
    }
    start = pieceEnd + 1;
  }
  return false;
}

/** Whether the key from `at` to `keyEnd`, spaces before the colon left out, is `name`. */
function keyIs(text: string, at: number, keyEnd: number, name: string): boolean {
  let end = keyEnd;
  while (end > at && text.charCodeAt(end - 1) === 0x20) end--;
  return end - at === name.length && text.startsWith(name, at);
}

function unquote(value: string): string {
  if (value.length < 2 || !value.startsWith('"') || !value.endsWith('"')) return value;
  try {
    const parsed: unknown = JSON.parse(value);
    if (typeof parsed === 'string') return parsed;
  } catch {
    // Not a JSON string after all (a stray backslash): the text between the quotes will do.
  }
  return value.slice(1, -1);
}

/**
 * The pairs of the settings line from `start` to `end` of the text, at most PARAMETER_LIMIT of
 * them (`cut` when there were more), or null when it is not a settings line: it must begin with
 * a `Key: value` pair and name Steps or Seed. Whether it is one is settled first, without
 * making anything, as most lines looked at are not.
 */
function readParameterLine(
  text: string,
  start: number,
  end: number,
): { pairs: ParameterPair[]; cut: boolean } | null {
  const piece: Piece = { at: 0, end: 0, keyEnd: -1 };
  let settings = false;
  for (let from = start; !settings && nextPiece(text, from, end, piece); from = piece.end + 1) {
    if (piece.keyEnd < 0) {
      if (from === start) return null;
      continue;
    }
    settings =
      keyIs(text, piece.at, piece.keyEnd, 'Steps') || keyIs(text, piece.at, piece.keyEnd, 'Seed');
  }
  if (!settings) return null;
  const pairs: [string, string][] = [];
  // The last pair, and how far pieces without a key of their own carry its value on.
  let pair: [string, string] | undefined;
  let valueEnd = 0;
  let runsTo = 0;
  const close = () => {
    if (pair !== undefined && runsTo > valueEnd) pair[1] += text.slice(valueEnd, runsTo).trimEnd();
  };
  for (let from = start; nextPiece(text, from, end, piece); from = piece.end + 1) {
    if (piece.keyEnd < 0) {
      runsTo = piece.end;
      continue;
    }
    close();
    if (pairs.length === PARAMETER_LIMIT) return { pairs, cut: true };
    let valueStart = piece.keyEnd + 1;
    valueEnd = piece.end;
    while (valueStart < valueEnd && isSpace(text.charCodeAt(valueStart))) valueStart++;
    while (valueEnd > valueStart && isSpace(text.charCodeAt(valueEnd - 1))) valueEnd--;
    pair = [
      text.slice(piece.at, piece.keyEnd).trimEnd(),
      unquote(text.slice(valueStart, valueEnd)),
    ];
    pairs.push(pair);
    runsTo = valueEnd;
  }
  close();
  return { pairs, cut: false };
}

/**
 * The pairs of a settings line, or null when the line is not one: it must begin with a
 * `Key: value` pair and name Steps or Seed. The line is cut at the commas outside double quotes;
 * a key is a word, then words, spaces, hyphens, slashes, dots and brackets, before a colon. A
 * piece without a key of its own belongs to the value before it (an unquoted value with a comma
 * in it), which then runs on as written. At most PARAMETER_LIMIT pairs are given.
 */
export function parseParameterLine(line: string): ParameterPair[] | null {
  return readParameterLine(line, 0, line.length)?.pairs ?? null;
}

/** The pairs as one settings line, quoting values the way the web UIs do when they must. */
export function formatParameterLine(pairs: readonly ParameterPair[]): string {
  return pairs
    .map(([key, value]) => `${key}: ${/[,"\n\r]/.test(value) ? JSON.stringify(value) : value}`)
    .join(', ');
}

/** The last occurrence of `word` that begins at or before `from`, or -1. */
function lastIndexAtOrBefore(text: string, word: string, from: number): number {
  // lastIndexOf takes a negative position as 0 and would still look there.
  return from < 0 ? -1 : text.lastIndexOf(word, from);
}

/**
 * Whether `word` at `at` may be a piece's whole key: after the line's start or a comma and white
 * space, before spaces and a colon. Only parsing the line tells whether it stands in quotes.
 */
function mayBeKeyAt(text: string, at: number, word: string): boolean {
  let after = at + word.length;
  while (text.charCodeAt(after) === 0x20) after++;
  if (text.charCodeAt(after) !== 0x3a) return false;
  let before = at - 1;
  while (before >= 0 && text.charCodeAt(before) !== 0x0a && isSpace(text.charCodeAt(before))) {
    before--;
  }
  return before < 0 || text.charCodeAt(before) === 0x0a || text.charCodeAt(before) === 0x2c;
}

// A line that begins, after white space other than a line break, with the negative prompt's
// label. The white space is matched greedily and gives back at most once per character.
const NEGATIVE_LINE = /(?:^|\n)[^\S\n]*Negative prompt:/;

/**
 * The parts of a parameters text. The settings line is the last line that reads as one; without
 * it the whole text is the prompt, split at a "Negative prompt:" line if there is one.
 */
export function parseWebUiParameters(text: string): WebUiParameters {
  const normal = text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
  // Only a line where "Steps" or "Seed" may be a key can name either, so only those are parsed,
  // from the last up. The two searches each go back through the text once.
  let steps = lastIndexAtOrBefore(normal, 'Steps', normal.length);
  let seed = lastIndexAtOrBefore(normal, 'Seed', normal.length);
  let settingsStart = -1;
  let settings: { pairs: ParameterPair[]; cut: boolean } | null = null;
  while (steps >= 0 || seed >= 0) {
    const at = Math.max(steps, seed);
    if (!mayBeKeyAt(normal, at, at === steps ? 'Steps' : 'Seed')) {
      if (at === steps) steps = lastIndexAtOrBefore(normal, 'Steps', at - 1);
      else seed = lastIndexAtOrBefore(normal, 'Seed', at - 1);
      continue;
    }
    const start = normal.lastIndexOf('\n', at) + 1;
    const newline = normal.indexOf('\n', at);
    settings = readParameterLine(normal, start, newline < 0 ? normal.length : newline);
    if (settings !== null) {
      settingsStart = start;
      break;
    }
    if (steps >= start) steps = lastIndexAtOrBefore(normal, 'Steps', start - 1);
    if (seed >= start) seed = lastIndexAtOrBefore(normal, 'Seed', start - 1);
  }
  const before = settingsStart < 0 ? normal : normal.slice(0, Math.max(settingsStart - 1, 0));
  const negative = NEGATIVE_LINE.exec(before);
  let prompt = before;
  let negativePrompt = '';
  if (negative !== null) {
    const lineStart = negative.index + (before[negative.index] === '\n' ? 1 : 0);
    prompt = before.slice(0, Math.max(lineStart - 1, 0));
    negativePrompt = before.slice(negative.index + negative[0].length).trim();
  }
  return {
    prompt: prompt.trim(),
    negativePrompt,
    parameters: settings?.pairs ?? [],
    parameterLine: settingsStart < 0 ? '' : normal.slice(settingsStart).trim(),
    ...(settings?.cut === true ? { cut: true } : {}),
  };
}
