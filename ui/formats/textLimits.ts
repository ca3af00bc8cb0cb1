// The bounds on the text that the generation-data readers take from a picture and give back. A
// picture file may hold hundreds of megabytes of text; reading it must not freeze the window, and
// what the readers give must fit the record it goes into.

/**
 * The most text read from one place in a picture (a PNG text chunk, an EXIF UserComment), in
 * bytes; the rest is cut off before anything parses it. The node graphs of very large workflows
 * run to a megabyte or two, about as much as JSON_VALUE_LIMIT lets be parsed; a web UI's text
 * fits a field of a megabyte. Decoding more only costs the window time.
 */
export const PICTURE_TEXT_LIMIT = 4 * 1024 * 1024;

/** A text taken from a picture, and whether it was longer than its bound and cut there. */
export interface PictureText {
  text: string;
  cut: boolean;
}

/**
 * The most a field the readers give (a prompt, the settings line, a setting) holds, in bytes as
 * UTF-8. It is the library's limit for one field of a record (MAX_TEXT_BYTES in
 * library/storable.ts, which formats may not import): a longer text could not be stored.
 */
export const FIELD_TEXT_LIMIT = 1024 * 1024;

/**
 * The first `limit` bytes of UTF-8 text, less the start of a character the cut would split, so
 * that the bytes kept still decode as they did. Bytes that are not UTF-8 lose at most three more.
 */
export function cutUtf8Bytes(bytes: Uint8Array, limit: number): Uint8Array {
  if (bytes.length <= limit) return bytes;
  let end = limit;
  // While the first byte left out continues a character, that character is left out whole.
  for (let back = 0; back < 3 && end > 0 && ((bytes[end] as number) & 0xc0) === 0x80; back++) {
    end--;
  }
  return bytes.subarray(0, end);
}

const encoder = new TextEncoder();
let scratch = new Uint8Array(0);

/** The text, or as much of it as fits in `limit` bytes of UTF-8, never splitting a character. */
export function cutText(text: string, limit = FIELD_TEXT_LIMIT): string {
  // Each UTF-16 unit takes at most three bytes, and at least one.
  if (text.length * 3 <= limit) return text;
  if (scratch.length < limit) scratch = new Uint8Array(limit);
  // encodeInto stops before a character that would not fit whole and says how far it read.
  const { read } = encoder.encodeInto(text, scratch.subarray(0, limit));
  return read === text.length ? text : text.slice(0, read);
}
