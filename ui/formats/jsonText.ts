// JSON metadata read from a picture, with its numbers given back as the file wrote them.
// JSON.parse rounds integers beyond 2^53 (node-graph seeds run up to 2^64), and a rounded seed
// would make another picture, so such numbers are looked up again in the text itself.

export interface JsonText {
  value: unknown;
  /** The number as the text wrote it when it is an integer too large to be exact here. */
  numberText(n: number): string;
  /** Set when only the start of the text was parsed (see parseJsonText). */
  cut?: true;
}

/**
 * The deepest nesting of objects and arrays taken. Generation metadata nests a handful of
 * levels; a file nested millions deep (a few megabytes of "[") would keep JSON.parse busy for
 * seconds, so the depth is checked first, in one quick pass.
 */
export const JSON_DEPTH_LIMIT = 100;

/**
 * The most values (objects, arrays and their members, counted by their brackets and commas
 * outside strings) that are parsed. The largest node-graph workflows have a few thousand nodes of
 * about ten values each. The window waits while a picture is read, at most 250 ms, and parsing
 * and walking a graph cost about a microsecond a value in Node, two to three in the window's own
 * engine (bench/reader_bench.mjs): at 100,000 values a crafted graph took up to 190 ms there.
 */
export const JSON_VALUE_LIMIT = 50_000;

/**
 * How much of the text to parse: all of it, or, when it holds more than JSON_VALUE_LIMIT values
 * or was cut short (`cutShort`: cut at a bound, its brackets left open), its top-level object or
 * array up to its last whole member, closed there. Undefined when it nests too deep.
 */
function parsedPart(text: string, cutShort: boolean): { text: string; cut: boolean } | undefined {
  let depth = 0;
  let values = 0;
  let opener = -1;
  // Where the last whole member of the top-level object or array ends: at the comma after it.
  let memberEnd = -1;
  let over = false;
  for (let i = 0; i < text.length && !over; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      // A string: on to its closing quote, one not escaped by an odd run of backslashes.
      for (i = text.indexOf('"', i + 1); i >= 0; i = text.indexOf('"', i + 1)) {
        let backslashes = 0;
        while (text.charCodeAt(i - 1 - backslashes) === 0x5c) backslashes++;
        if (backslashes % 2 === 0) break;
      }
      if (i < 0) break;
    } else if (c === 0x5b || c === 0x7b) {
      if (depth === 0 && opener < 0) opener = i;
      if (++depth > JSON_DEPTH_LIMIT) return undefined;
      over = ++values > JSON_VALUE_LIMIT;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    } else if (c === 0x2c) {
      if (depth === 1) memberEnd = i;
      over = ++values > JSON_VALUE_LIMIT;
    }
  }
  if (!over && !(cutShort && depth > 0)) return { text, cut: false };
  if (opener < 0) return { text, cut: false };
  const close = text.charCodeAt(opener) === 0x5b ? ']' : '}';
  const end = memberEnd > opener ? memberEnd : opener + 1;
  return { text: text.slice(0, end) + close, cut: true };
}

// Integers of 16 or more digits are the only ones that can have been rounded.
const LONG_INTEGER = /-?\d{16,}/g;

/**
 * The parsed text, or undefined when it is not JSON or nests deeper than the limit. A text of
 * more than JSON_VALUE_LIMIT values, or one that was cut short at a bound (`cutShort`), is parsed
 * up to the last whole member of its top-level object or array (for a node graph, its first
 * nodes), and `cut` says so: JSON cut anywhere else is no JSON at all.
 */
export function parseJsonText(text: string, cutShort = false): JsonText | undefined {
  const part = parsedPart(text, cutShort);
  if (part === undefined) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(part.text);
  } catch {
    return undefined;
  }
  let written: Map<number, string> | undefined;
  return {
    value,
    ...(part.cut ? { cut: true as const } : {}),
    numberText(n) {
      if (!Number.isInteger(n) || Number.isSafeInteger(n)) return String(n);
      if (written === undefined) {
        written = new Map();
        for (const [literal] of part.text.matchAll(LONG_INTEGER)) {
          const key = Number(literal);
          if (!written.has(key)) written.set(key, literal);
        }
      }
      return written.get(n) ?? String(n);
    },
  };
}

/** The value as a plain object (not an array), or undefined. */
export function asObject(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/** The object's own member, never one inherited from Object.prototype. */
export function member(object: Record<string, unknown> | undefined, name: string): unknown {
  return object !== undefined && Object.hasOwn(object, name) ? object[name] : undefined;
}
