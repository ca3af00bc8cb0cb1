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
}

const NEGATIVE_PREFIX = 'Negative prompt:';

// A key is what the web UIs write: a word, then words, spaces, hyphens and slashes.
const PAIR = /^(\w[\w \-/.()]*):\s*([\s\S]*)$/;

/** The line split at the commas that stand outside double quotes. */
function splitOutsideQuotes(line: string): string[] {
  const pieces: string[] = [];
  let start = 0;
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c === '\\') i++;
      else if (c === '"') quoted = false;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      pieces.push(line.slice(start, i));
      start = i + 1;
    }
  }
  pieces.push(line.slice(start));
  return pieces;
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
 * The pairs of a settings line, or null when the line is not one: it must begin with a
 * `Key: value` pair and name Steps or Seed. A piece without a key of its own belongs to the
 * value before it (an unquoted value with a comma in it).
 */
export function parseParameterLine(line: string): ParameterPair[] | null {
  const pairs: [string, string][] = [];
  for (const piece of splitOutsideQuotes(line)) {
    const trimmed = piece.trim();
    if (trimmed === '') continue;
    const match = PAIR.exec(trimmed);
    if (match !== null) {
      pairs.push([(match[1] as string).trim(), unquote((match[2] as string).trim())]);
      continue;
    }
    const last = pairs[pairs.length - 1];
    if (last === undefined) return null;
    last[1] += ', ' + trimmed;
  }
  return pairs.some(([key]) => key === 'Steps' || key === 'Seed') ? pairs : null;
}

/** The pairs as one settings line, quoting values the way the web UIs do when they must. */
export function formatParameterLine(pairs: readonly ParameterPair[]): string {
  return pairs
    .map(([key, value]) => `${key}: ${/[,"\n\r]/.test(value) ? JSON.stringify(value) : value}`)
    .join(', ');
}

/**
 * The parts of a parameters text. The settings line is the last line that reads as one; without
 * it the whole text is the prompt, split at a "Negative prompt:" line if there is one.
 */
export function parseWebUiParameters(text: string): WebUiParameters {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  let settingsAt = lines.length;
  let parameters: ParameterPair[] = [];
  for (let i = lines.length - 1; i >= 0; i--) {
    const pairs = parseParameterLine(lines[i] as string);
    if (pairs !== null) {
      settingsAt = i;
      parameters = pairs;
      break;
    }
  }
  const before = lines.slice(0, settingsAt);
  const negativeAt = before.findIndex((line) => line.trimStart().startsWith(NEGATIVE_PREFIX));
  const promptLines = negativeAt < 0 ? before : before.slice(0, negativeAt);
  let negativePrompt = '';
  if (negativeAt >= 0) {
    const negativeLines = before.slice(negativeAt);
    negativeLines[0] = (negativeLines[0] as string).trimStart().slice(NEGATIVE_PREFIX.length);
    negativePrompt = negativeLines.join('\n').trim();
  }
  return {
    prompt: promptLines.join('\n').trim(),
    negativePrompt,
    parameters,
    parameterLine: lines.slice(settingsAt).join('\n').trim(),
  };
}
