// Reads the text chunks (tEXt, zTXt, iTXt) of a PNG file without decoding its picture. Files
// come from anywhere, so every length is checked against the bytes that are really there before
// it is used, nothing is allocated from a length the file claims, and compressed text is
// inflated only up to a limit.
import { Unzlib } from 'fflate';

import { inflateBounded } from './boundedInflate';

export const PNG_SIGNATURE: readonly number[] = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/**
 * The most text one uncompressed chunk may hold, in bytes. The node-graph chunks of very large
 * workflows run to a few megabytes; no generator writes more.
 */
export const PNG_TEXT_LIMIT = 8 * 1024 * 1024;

/**
 * The most text one compressed chunk may inflate to. Lower than the limit above because
 * inflating costs time where stored text costs none: a chunk of a few kilobytes can claim
 * gigabytes, and this bound keeps it to a few milliseconds. Generators store their large
 * node graphs uncompressed.
 */
export const PNG_INFLATED_TEXT_LIMIT = 1024 * 1024;

export type PngTextResult =
  { ok: true; texts: Map<string, string> } | { ok: false; reason: string };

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

function uint32(bytes: Uint8Array, at: number): number {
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

/** Inflates a zlib stream, or gives undefined when it is damaged or would pass the limit. */
function inflateText(data: Uint8Array, limit: number): Uint8Array | undefined {
  try {
    const out = inflateBounded(Unzlib, data, limit);
    return out === 'too large' ? undefined : out;
  } catch {
    return undefined;
  }
}

/** The keyword of a text chunk and where its remainder begins, if it has a proper keyword. */
function keywordOf(data: Uint8Array): { keyword: string; rest: number } | undefined {
  // Keywords are 1 to 79 bytes; a longer run without a separator is no text chunk.
  const end = data.subarray(0, 80).indexOf(0);
  if (end < 1) return undefined;
  return { keyword: latin1.decode(data.subarray(0, end)), rest: end + 1 };
}

/** The text of a text chunk after its keyword, or undefined when damaged or too long. */
function chunkText(type: string, data: Uint8Array): string | undefined {
  if (type === 'tEXt') return data.length > PNG_TEXT_LIMIT ? undefined : decodeLatinText(data);
  if (type === 'zTXt') {
    if (data[0] !== 0) return undefined;
    const body = inflateText(data.subarray(1), PNG_INFLATED_TEXT_LIMIT);
    return body === undefined ? undefined : decodeLatinText(body);
  }
  // iTXt: compression flag, method, language tag, translated keyword, then UTF-8 text.
  const [flag, method] = data;
  const languageEnd = data.indexOf(0, 2);
  const translatedEnd = languageEnd < 0 ? -1 : data.indexOf(0, languageEnd + 1);
  if (translatedEnd < 0) return undefined;
  const stored = data.subarray(translatedEnd + 1);
  if (flag === 0) return stored.length > PNG_TEXT_LIMIT ? undefined : lenientUtf8.decode(stored);
  if (flag !== 1 || method !== 0) return undefined;
  const body = inflateText(stored, PNG_INFLATED_TEXT_LIMIT);
  return body === undefined ? undefined : lenientUtf8.decode(body);
}

const TEXT_TYPES = new Set(['tEXt', 'zTXt', 'iTXt']);

/**
 * The text of each wanted keyword, from the first chunk that carries it. The chunks must run
 * whole from IHDR through at least one IDAT to IEND, as a picture a browser shows does;
 * otherwise the file is reported as broken. A text chunk whose CRC does not match is skipped,
 * as decoders skip a damaged ancillary chunk. Bytes after IEND are ignored.
 */
export function readPngText(bytes: Uint8Array, wanted: ReadonlySet<string>): PngTextResult {
  if (!hasPngSignature(bytes)) return { ok: false, reason: 'Not a PNG file' };
  const texts = new Map<string, string>();
  const decided = new Set<string>();
  let at = 8;
  let sawData = false;
  for (let index = 0; ; index++) {
    if (bytes.length - at < 12) return { ok: false, reason: 'The PNG file is cut short' };
    const length = uint32(bytes, at);
    if (length > MAX_CHUNK_LENGTH) return { ok: false, reason: 'A PNG chunk is damaged' };
    if (length > bytes.length - at - 12) return { ok: false, reason: 'The PNG file is cut short' };
    const typeBytes = bytes.subarray(at + 4, at + 8);
    if (!typeBytes.every(isLetter)) return { ok: false, reason: 'A PNG chunk is damaged' };
    const type = String.fromCharCode(...typeBytes);
    if (index === 0 && type !== 'IHDR') return { ok: false, reason: 'The PNG file has no header' };
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IDAT') sawData = true;
    if (type === 'IEND') {
      return sawData ? { ok: true, texts } : { ok: false, reason: 'The PNG file has no picture' };
    }
    const head = TEXT_TYPES.has(type) ? keywordOf(data) : undefined;
    if (
      head !== undefined &&
      wanted.has(head.keyword) &&
      !decided.has(head.keyword) &&
      crc32(bytes.subarray(at + 4, at + 8 + length)) === uint32(bytes, at + 8 + length)
    ) {
      // The first whole chunk of a keyword decides, even when its text cannot be read.
      decided.add(head.keyword);
      const text = chunkText(type, data.subarray(head.rest));
      if (text !== undefined) texts.set(head.keyword, text);
    }
    at += 12 + length;
  }
}
