// Reads the text chunks (tEXt, zTXt, iTXt) of a PNG file without decoding its picture. Files
// come from anywhere, so every length is checked against the bytes that are really there before
// it is used, nothing is allocated from a length the file claims, and text is read, or
// compressed text inflated, only up to a limit.
import { Unzlib } from 'fflate';

import { inflatePrefix } from './boundedInflate';
import { cutUtf8Bytes, PICTURE_TEXT_LIMIT } from './textLimits';

export const PNG_SIGNATURE: readonly number[] = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The most text taken from one uncompressed chunk, in bytes; a longer text is cut there. */
export const PNG_TEXT_LIMIT = PICTURE_TEXT_LIMIT;

/**
 * The most text taken from one compressed chunk; a longer text is cut there. Lower than the
 * limit above because inflating costs time where stored text costs none: a chunk of a few
 * kilobytes can claim gigabytes, and this bound keeps it to a few milliseconds. Generators store
 * their large node graphs uncompressed.
 */
export const PNG_INFLATED_TEXT_LIMIT = 1024 * 1024;

/**
 * A text chunk longer than this is not checked against its CRC: only its first PNG_TEXT_LIMIT
 * bytes of text are used, and checking would mean reading all of a chunk of up to hundreds of
 * megabytes. The allowance covers the keyword and the other fields before the text.
 */
const CRC_CHECKED_LENGTH = PNG_TEXT_LIMIT + 1024;

export type PngTextResult =
  | {
      ok: true;
      texts: Map<string, string>;
      /**
       * The keywords whose text was longer than its limit and is given cut there, and, when
       * every text is wanted, the first keyword left unread past MAX_PNG_KEYWORDS (looked for
       * among the next MAX_PNG_KEYWORDS text chunks).
       */
      cut: Set<string>;
    }
  | { ok: false; reason: string };

/**
 * The most chunks walked. Encoders write picture data in chunks of kilobytes, so a real picture
 * of the largest size read has tens of thousands; a crafted file of millions of empty chunks
 * would hold the window for half a second, so more than this counts as a broken file.
 */
export const MAX_PNG_CHUNKS = 1_000_000;

// A chunk length is at most 2^31 - 1; anything larger is damage, not a big chunk.
const MAX_CHUNK_LENGTH = 0x7fffffff;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** The CRC-32 (ISO 3309, as PNG uses it) of the bytes. */
export function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) {
    crc = (CRC_TABLE[(crc ^ (bytes[i] as number)) & 0xff] as number) ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}

/** Whether the bytes begin with the PNG signature. */
export function hasPngSignature(bytes: Uint8Array): boolean {
  return bytes.length >= 8 && PNG_SIGNATURE.every((byte, i) => bytes[i] === byte);
}

/** The big-endian 32-bit number at `at`, as PNG writes its lengths. */
export function uint32(bytes: Uint8Array, at: number): number {
  return (
    ((bytes[at] as number) * 0x1000000 +
      (((bytes[at + 1] as number) << 16) |
        ((bytes[at + 2] as number) << 8) |
        (bytes[at + 3] as number))) >>>
    0
  );
}

function isLetter(byte: number): boolean {
  return (byte >= 0x41 && byte <= 0x5a) || (byte >= 0x61 && byte <= 0x7a);
}

// Chunk types as their four bytes read as one big-endian number, so that the walk makes no
// string for a chunk it does not read: a file may hold millions of chunks.
const IHDR = 0x49484452;
const IDAT = 0x49444154;
const IEND = 0x49454e44;
const TEXT = 0x74455874;
const ZTXT = 0x7a545874;
const ITXT = 0x69545874;

const latin1 = new TextDecoder('latin1');
const utf8 = new TextDecoder('utf-8', { fatal: true });
const lenientUtf8 = new TextDecoder('utf-8');

/**
 * tEXt and zTXt are Latin-1 by definition, but several generators write UTF-8 into them; text
 * that is valid UTF-8 is almost never meant as Latin-1, so UTF-8 is tried first.
 */
function decodeLatinText(bytes: Uint8Array): string {
  try {
    return utf8.decode(bytes);
  } catch {
    return latin1.decode(bytes);
  }
}

/**
 * The text's bytes, cut at `limit` (at a character's start) when there are more: stored bytes as
 * they are, compressed ones inflated no further than the limit. Undefined when the compressed
 * data is damaged before that point.
 */
function textBytes(
  stored: Uint8Array,
  compressed: boolean,
  limit: number,
): { bytes: Uint8Array; cut: boolean } | undefined {
  let bytes = stored;
  if (compressed) {
    // Deflate spends at most 15 bits on a byte of text, so the text up to the limit never takes
    // twice as many bytes; more could only be empty blocks, which cost time and give nothing.
    const data = stored.subarray(0, 2 * limit + 1024);
    try {
      // One byte more than the limit tells whether there is more.
      bytes = inflatePrefix(Unzlib, data, limit + 1);
    } catch {
      return undefined;
    }
  }
  return { bytes: cutUtf8Bytes(bytes, limit), cut: bytes.length > limit };
}

/** A keyword asked for, with its bytes as a chunk writes it (keywords are Latin-1). */
interface Keyword {
  keyword: string;
  bytes: Uint8Array;
}

/**
 * Which of the keywords the chunk data from `start` to `end` begins with, followed by its
 * separator, compared byte by byte: a file may hold millions of text chunks, and a string made
 * for each one's keyword made them cost seconds.
 */
function keywordAt(
  bytes: Uint8Array,
  start: number,
  end: number,
  keywords: readonly Keyword[],
): Keyword | undefined {
  for (const keyword of keywords) {
    const length = keyword.bytes.length;
    if (start + length >= end || bytes[start + length] !== 0) continue;
    let i = 0;
    while (i < length && bytes[start + i] === keyword.bytes[i]) i++;
    if (i === length) return keyword;
  }
  return undefined;
}

interface ChunkText {
  text: string;
  cut: boolean;
}

/** The text of a text chunk after its keyword, or undefined when damaged. */
function chunkText(type: number, data: Uint8Array): ChunkText | undefined {
  let read: { bytes: Uint8Array; cut: boolean } | undefined;
  if (type === TEXT) {
    read = textBytes(data, false, PNG_TEXT_LIMIT);
    return read && { text: decodeLatinText(read.bytes), cut: read.cut };
  }
  if (type === ZTXT) {
    read = data[0] === 0 ? textBytes(data.subarray(1), true, PNG_INFLATED_TEXT_LIMIT) : undefined;
    return read && { text: decodeLatinText(read.bytes), cut: read.cut };
  }
  // iTXt: compression flag, method, language tag, translated keyword, then UTF-8 text.
  const [flag, method] = data;
  const languageEnd = data.indexOf(0, 2);
  const translatedEnd = languageEnd < 0 ? -1 : data.indexOf(0, languageEnd + 1);
  if (translatedEnd < 0) return undefined;
  const stored = data.subarray(translatedEnd + 1);
  if (flag === 0) read = textBytes(stored, false, PNG_TEXT_LIMIT);
  else if (flag === 1 && method === 0) read = textBytes(stored, true, PNG_INFLATED_TEXT_LIMIT);
  return read && { text: lenientUtf8.decode(read.bytes), cut: read.cut };
}

/**
 * The most keywords read when every text is wanted: generators that write one chunk per setting
 * write a few dozen.
 */
export const MAX_PNG_KEYWORDS = 64;

/**
 * The most text chunk data looked at (checked and decoded) when every text is wanted: a few
 * texts of the largest size read. A file of many such chunks would hold the window while each
 * is checked; the rest are left unread and counted as cut.
 */
const ALL_TEXTS_BUDGET = 4 * PNG_TEXT_LIMIT;

/** The keyword a text chunk's data begins with (1 to 79 bytes before a NUL), or undefined. */
function anyKeywordAt(bytes: Uint8Array, start: number, end: number): Keyword | undefined {
  let nul = start;
  const last = Math.min(end, start + 80);
  while (nul < last && bytes[nul] !== 0) nul++;
  if (nul === start || nul >= last) return undefined;
  const keywordBytes = bytes.subarray(start, nul);
  return { keyword: latin1.decode(keywordBytes), bytes: keywordBytes };
}

/**
 * The text of each wanted keyword (every keyword, for 'all'), from the first chunk that carries
 * it. The chunks must run whole from IHDR through at least one IDAT to IEND, as a picture a
 * browser shows does; otherwise the file is reported as broken. A text chunk whose CRC does not
 * match is skipped, as decoders skip a damaged ancillary chunk; one too long to be checked is
 * taken as it is, its text cut. Bytes after IEND are ignored.
 */
export function readPngText(bytes: Uint8Array, wanted: ReadonlySet<string> | 'all'): PngTextResult {
  if (!hasPngSignature(bytes)) return { ok: false, reason: 'Not a PNG file' };
  const texts = new Map<string, string>();
  const cut = new Set<string>();
  const decided = new Set<string>();
  const all = wanted === 'all';
  let budget = ALL_TEXTS_BUDGET;
  // Keywords are 1 to 79 printable Latin-1 characters; no chunk holds another.
  const keywords: Keyword[] = all
    ? []
    : [...wanted]
        .filter((keyword) => /^[\x20-\xff]{1,79}$/.test(keyword))
        .map((keyword) => ({ keyword, bytes: Uint8Array.from(keyword, (c) => c.charCodeAt(0)) }));
  const wantsMore = () => (all ? decided.size < MAX_PNG_KEYWORDS : decided.size < keywords.length);
  // Every text is wanted: the keywords decided, so that the first chunk of a keyword left unread
  // past MAX_PNG_KEYWORDS is told from a repeat, byte by byte, and counted as cut. As many text
  // chunks as there are keywords are looked at so; comparing each of a million repeats with every
  // keyword took over a second.
  const decidedKeywords: Keyword[] = [];
  let unreadChecks = MAX_PNG_KEYWORDS;
  let at = 8;
  let sawData = false;
  for (let index = 0; ; index++) {
    if (index >= MAX_PNG_CHUNKS) return { ok: false, reason: 'The PNG file has too many chunks' };
    if (bytes.length - at < 12) return { ok: false, reason: 'The PNG file is cut short' };
    const length = uint32(bytes, at);
    if (length > MAX_CHUNK_LENGTH) return { ok: false, reason: 'A PNG chunk is damaged' };
    if (length > bytes.length - at - 12) return { ok: false, reason: 'The PNG file is cut short' };
    if (
      !isLetter(bytes[at + 4] as number) ||
      !isLetter(bytes[at + 5] as number) ||
      !isLetter(bytes[at + 6] as number) ||
      !isLetter(bytes[at + 7] as number)
    ) {
      return { ok: false, reason: 'A PNG chunk is damaged' };
    }
    const type = uint32(bytes, at + 4);
    if (index === 0 && type !== IHDR) return { ok: false, reason: 'The PNG file has no header' };
    if (type === IDAT) sawData = true;
    if (type === IEND) {
      return sawData
        ? { ok: true, texts, cut }
        : { ok: false, reason: 'The PNG file has no picture' };
    }
    const isText = type === TEXT || type === ZTXT || type === ITXT;
    let head: Keyword | undefined;
    if (isText && wantsMore()) {
      head = all
        ? anyKeywordAt(bytes, at + 8, at + 8 + length)
        : keywordAt(bytes, at + 8, at + 8 + length, keywords);
    } else if (isText && all && unreadChecks > 0) {
      unreadChecks--;
      if (keywordAt(bytes, at + 8, at + 8 + length, decidedKeywords) === undefined) {
        const unread = anyKeywordAt(bytes, at + 8, at + 8 + length);
        if (unread !== undefined) {
          cut.add(unread.keyword);
          unreadChecks = 0;
        }
      }
    }
    if (all && head !== undefined && !decided.has(head.keyword)) {
      budget -= length;
      if (budget < 0) {
        decided.add(head.keyword);
        decidedKeywords.push(head);
        cut.add(head.keyword);
        head = undefined;
      }
    }
    if (
      head !== undefined &&
      !decided.has(head.keyword) &&
      (length > CRC_CHECKED_LENGTH ||
        crc32(bytes.subarray(at + 4, at + 8 + length)) === uint32(bytes, at + 8 + length))
    ) {
      // The first whole chunk of a keyword decides, even when its text cannot be read.
      decided.add(head.keyword);
      if (all) decidedKeywords.push(head);
      const text = chunkText(type, bytes.subarray(at + 9 + head.bytes.length, at + 8 + length));
      if (text !== undefined) texts.set(head.keyword, text.text);
      if (text?.cut === true) cut.add(head.keyword);
    }
    at += 12 + length;
  }
}
