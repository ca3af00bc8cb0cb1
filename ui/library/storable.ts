// What the library takes in: records storage can hold and the window can draw. Storage reads
// every write with a nesting limit, so a deeper record would fail the whole write it is part of;
// a text of tens of megabytes froze the window for a minute at every start.

/** The largest text a record may hold in one field, pictures aside. */
export const MAX_TEXT_BYTES = 1024 * 1024;

/**
 * Storage parses its arguments with a nesting limit of 512 levels, and a record reaches it two
 * levels down: in the argument object, in its list.
 */
const MAX_RECORD_DEPTH = 512 - 2;

/** Pictures are stored as files, not in the record's text; they may be megabytes. */
const PICTURE_FIELDS: ReadonlySet<string> = new Set([
  'image',
  'startFrame',
  'endFrame',
  'referenceImage',
]);

export const TOO_DEEP = 'nested deeper than 512 levels';
export const TOO_LONG = 'a text over 1 MiB';

/** Whether a text is over MAX_TEXT_BYTES as UTF-8, without encoding texts that plainly fit. */
export function textTooLong(text: string): boolean {
  if (text.length * 3 <= MAX_TEXT_BYTES) return false;
  if (text.length > MAX_TEXT_BYTES) return true;
  return new TextEncoder().encode(text).length > MAX_TEXT_BYTES;
}

/** Why storage could not hold the record, or undefined when it can. */
export function unstorableReason(record: object): string | undefined {
  // A walk with its own stack: a hostile record may be nested far deeper than the call stack.
  const stack: [unknown, number][] = [];
  for (const [name, value] of Object.entries(record)) {
    if (textTooLong(name)) return TOO_LONG;
    if (!PICTURE_FIELDS.has(name)) stack.push([value, 2]);
  }
  while (stack.length > 0) {
    const [value, depth] = stack.pop()!;
    if (typeof value === 'string') {
      if (textTooLong(value)) return TOO_LONG;
    } else if (typeof value === 'object' && value !== null) {
      if (depth > MAX_RECORD_DEPTH) return TOO_DEEP;
      for (const [name, inner] of Object.entries(value)) {
        if (textTooLong(name)) return TOO_LONG;
        stack.push([inner, depth + 1]);
      }
    }
  }
  return undefined;
}
