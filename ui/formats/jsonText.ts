// JSON metadata read from a picture, with its numbers given back as the file wrote them.
// JSON.parse rounds integers beyond 2^53 (node-graph seeds run up to 2^64), and a rounded seed
// would make another picture, so such numbers are looked up again in the text itself.

export interface JsonText {
  value: unknown;
  /** The number as the text wrote it when it is an integer too large to be exact here. */
  numberText(n: number): string;
}

/**
 * The deepest nesting of objects and arrays taken. Generation metadata nests a handful of
 * levels; a file nested millions deep (a few megabytes of "[") would keep JSON.parse busy for
 * seconds, so the depth is checked first, in one quick pass.
 */
export const JSON_DEPTH_LIMIT = 100;

/** Whether the text's brackets, outside strings, nest deeper than the limit. */
function nestsTooDeep(text: string): boolean {
  let depth = 0;
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (quoted) {
      if (c === 0x5c)
        i++; // a backslash escapes the next character
      else if (c === 0x22) quoted = false;
    } else if (c === 0x22) quoted = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth > JSON_DEPTH_LIMIT) return true;
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return false;
}

// Integers of 16 or more digits are the only ones that can have been rounded.
const LONG_INTEGER = /-?\d{16,}/g;

/** The parsed text, or undefined when it is not JSON or nests deeper than the limit. */
export function parseJsonText(text: string): JsonText | undefined {
  if (nestsTooDeep(text)) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  let written: Map<number, string> | undefined;
  return {
    value,
    numberText(n) {
      if (!Number.isInteger(n) || Number.isSafeInteger(n)) return String(n);
      if (written === undefined) {
        written = new Map();
        for (const [literal] of text.matchAll(LONG_INTEGER)) {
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
