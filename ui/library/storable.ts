// What the library takes in: records storage can hold and the window can draw. Storage reads
// every write with a nesting limit, so a deeper record would fail the whole write it is part of;
// a text of tens of megabytes froze the window for a minute at every start.

import { pictureRefusal } from '../storage/pictureBytes';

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
/**
 * A text with half of a UTF-16 surrogate pair: storage's JSON reader refuses it (and with it the
 * whole write), and a URL cannot carry it, so an id holding one could not name its pictures.
 */
export const NOT_UNICODE = 'a text that is not valid Unicode';

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

/** Whether a text is whole Unicode: no half of a surrogate pair. */
function wellFormed(text: string): boolean {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return native !== undefined ? native.call(text) : !LONE_SURROGATE.test(text);
}

/** Why storage could not hold a text, or undefined when it can. */
function textRefusal(text: string): string | undefined {
  if (textTooLong(text)) return TOO_LONG;
  if (!wellFormed(text)) return NOT_UNICODE;
  return undefined;
}

/** Whether a text is over MAX_TEXT_BYTES as UTF-8, without encoding texts that plainly fit. */
export function textTooLong(text: string): boolean {
  if (text.length * 3 <= MAX_TEXT_BYTES) return false;
  if (text.length > MAX_TEXT_BYTES) return true;
  return new TextEncoder().encode(text).length > MAX_TEXT_BYTES;
}

/**
 * Why storage could not hold the record, or undefined when it can: every text (its id included)
 * whole Unicode of at most 1 MiB, no deeper than storage reads, and every picture one storage
 * takes.
 */
export function unstorableReason(record: object): string | undefined {
  // A walk with its own stack: a hostile record may be nested far deeper than the call stack.
  const stack: [unknown, number][] = [];
  for (const [name, value] of Object.entries(record)) {
    const refusal = textRefusal(name);
    if (refusal !== undefined) return refusal;
    if (!PICTURE_FIELDS.has(name)) stack.push([value, 2]);
    else if (typeof value === 'string') {
      const picture = pictureRefusal(value);
      if (picture !== undefined) return picture;
    }
  }
  while (stack.length > 0) {
    const [value, depth] = stack.pop()!;
    if (typeof value === 'string') {
      const refusal = textRefusal(value);
      if (refusal !== undefined) return refusal;
    } else if (typeof value === 'object' && value !== null) {
      if (depth > MAX_RECORD_DEPTH) return TOO_DEEP;
      for (const [name, inner] of Object.entries(value)) {
        const refusal = textRefusal(name);
        if (refusal !== undefined) return refusal;
        stack.push([inner, depth + 1]);
      }
    }
  }
  return undefined;
}
