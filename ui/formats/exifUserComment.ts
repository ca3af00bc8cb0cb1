// Reads the EXIF UserComment, where the Stable Diffusion web UIs keep their generation
// parameters in JPEG and WebP files. Only the path to that one tag is walked: the TIFF header,
// IFD0, its pointer to the Exif IFD (0x8769), and the UserComment (0x9286) there. Every offset
// comes from the file, so each is checked against the block before it is read, and the comment
// is decoded no further than the bound on text taken from a picture.
import { cutUtf8Bytes, PICTURE_TEXT_LIMIT, type PictureText } from './textLimits';

const EXIF_IFD_POINTER = 0x8769;
const USER_COMMENT = 0x9286;

// An IFD with more entries than this is damage; real ones hold a few dozen.
const MAX_IFD_ENTRIES = 1000;

interface Tiff {
  bytes: Uint8Array;
  littleEndian: boolean;
}

function u16(tiff: Tiff, at: number): number | undefined {
  if (at < 0 || at + 2 > tiff.bytes.length) return undefined;
  const a = tiff.bytes[at] as number;
  const b = tiff.bytes[at + 1] as number;
  return tiff.littleEndian ? a | (b << 8) : (a << 8) | b;
}

function u32(tiff: Tiff, at: number): number | undefined {
  const first = u16(tiff, at);
  const second = u16(tiff, at + 2);
  if (first === undefined || second === undefined) return undefined;
  return tiff.littleEndian ? second * 0x10000 + first : first * 0x10000 + second;
}

interface Entry {
  count: number;
  /** Where the value sits: inside the entry when it fits in four bytes, else at its offset. */
  valueAt: number;
}

// Bytes per value of each TIFF field type, by type number (1 BYTE … 13 IFD); 0 is no type.
const TYPE_SIZES = [0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4];

function findEntry(tiff: Tiff, ifdAt: number, tag: number): Entry | undefined {
  const count = u16(tiff, ifdAt);
  if (count === undefined || count > MAX_IFD_ENTRIES) return undefined;
  for (let i = 0; i < count; i++) {
    const at = ifdAt + 2 + i * 12;
    if (u16(tiff, at) !== tag) continue;
    const type = u16(tiff, at + 2);
    const valueCount = u32(tiff, at + 4);
    const size = type === undefined ? undefined : TYPE_SIZES[type];
    if (!size || valueCount === undefined) return undefined;
    const inline = size * valueCount <= 4;
    const valueAt = inline ? at + 8 : u32(tiff, at + 8);
    if (valueAt === undefined || valueAt + size * valueCount > tiff.bytes.length) return undefined;
    return { count: valueCount, valueAt };
  }
  return undefined;
}

/** Strips the "Exif\0\0" preamble that JPEG's APP1 uses and some WebP writers copy. */
function tiffBlock(block: Uint8Array): Uint8Array {
  const exif = [0x45, 0x78, 0x69, 0x66, 0, 0];
  return exif.every((byte, i) => block[i] === byte) ? block.subarray(6) : block;
}

/**
 * The IFD0 text tags that generators write their data into: the node-graph UI's WebP save puts
 * "prompt:{…}" in Model, "workflow:{…}" in Make and further keys in the tags before it.
 */
const IFD0_TEXT_TAGS: readonly (readonly [tag: number, name: string])[] = [
  [0x010e, 'ImageDescription'],
  [0x010f, 'Make'],
  [0x0110, 'Model'],
  [0x010d, 'DocumentName'],
  [0x0131, 'Software'],
  [0x013b, 'Artist'],
];

/** The texts of an EXIF block: its UserComment and its IFD0 text tags, by tag name. */
export interface ExifTexts {
  userComment: PictureText | undefined;
  tags: [name: string, text: PictureText][];
}

const NO_TEXTS: ExifTexts = { userComment: undefined, tags: [] };

/**
 * The UserComment and IFD0 texts of an EXIF block (a TIFF structure, with or without the
 * "Exif\0\0" preamble), decoded; none when the block is damaged.
 */
export function readExifTexts(block: Uint8Array): ExifTexts {
  const bytes = tiffBlock(block);
  let littleEndian: boolean;
  if (bytes[0] === 0x49 && bytes[1] === 0x49) littleEndian = true;
  else if (bytes[0] === 0x4d && bytes[1] === 0x4d) littleEndian = false;
  else return NO_TEXTS;
  const tiff: Tiff = { bytes, littleEndian };
  if (u16(tiff, 2) !== 42) return NO_TEXTS;
  const ifd0 = u32(tiff, 4);
  if (ifd0 === undefined) return NO_TEXTS;
  const pointer = findEntry(tiff, ifd0, EXIF_IFD_POINTER);
  const exifIfd = pointer === undefined ? undefined : u32(tiff, pointer.valueAt);
  // Some writers put the comment straight into IFD0; it is read there when the Exif IFD lacks it.
  const comment =
    (exifIfd === undefined ? undefined : findEntry(tiff, exifIfd, USER_COMMENT)) ??
    findEntry(tiff, ifd0, USER_COMMENT);
  const userComment =
    comment === undefined
      ? undefined
      : decodeUserComment(
          bytes.subarray(comment.valueAt, comment.valueAt + comment.count),
          littleEndian,
        );
  const tags: [string, PictureText][] = [];
  for (const [tag, name] of IFD0_TEXT_TAGS) {
    const entry = findEntry(tiff, ifd0, tag);
    if (entry === undefined) continue;
    const value = bytes.subarray(entry.valueAt, entry.valueAt + entry.count);
    const text = decodeUserComment(value, littleEndian);
    if (text.text !== '') tags.push([name, text]);
  }
  return { userComment, tags };
}

/** The UserComment of an EXIF block, or undefined when the block has none or is damaged. */
export function readExifUserComment(block: Uint8Array): PictureText | undefined {
  return readExifTexts(block).userComment;
}

const utf8 = new TextDecoder('utf-8');
const utf16le = new TextDecoder('utf-16le');

/**
 * UTF-16 text without a byte-order mark. The TIFF byte order is the rule, but writers disagree
 * (a big-endian file with little-endian text is common), so for text whose zero bytes fall
 * mostly on one side (Latin letters, digits and punctuation) the zeros decide.
 */
function decodeUtf16(bytes: Uint8Array, littleEndian: boolean): string {
  let order = littleEndian;
  let body = bytes.subarray(0, bytes.length - (bytes.length % 2));
  if (body[0] === 0xfe && body[1] === 0xff) {
    order = false;
    body = body.subarray(2);
  } else if (body[0] === 0xff && body[1] === 0xfe) {
    order = true;
    body = body.subarray(2);
  } else {
    let zerosEven = 0;
    let zerosOdd = 0;
    for (let i = 0; i < body.length; i += 2) {
      if (body[i] === 0) zerosEven++;
      if (body[i + 1] === 0) zerosOdd++;
    }
    if (zerosEven > zerosOdd) order = false;
    else if (zerosOdd > zerosEven) order = true;
  }
  if (order) return utf16le.decode(body);
  // Swapped into little-endian: not every engine's TextDecoder knows "utf-16be".
  const swapped = new Uint8Array(body.length);
  for (let i = 0; i < body.length; i += 2) {
    swapped[i] = body[i + 1] as number;
    swapped[i + 1] = body[i] as number;
  }
  return utf16le.decode(swapped);
}

function startsWith(bytes: Uint8Array, prefix: string): boolean {
  for (let i = 0; i < prefix.length; i++) if (bytes[i] !== prefix.charCodeAt(i)) return false;
  return true;
}

/**
 * A UserComment value as text. Its first eight bytes name the character code: "ASCII\0\0\0",
 * "UNICODE\0" (UTF-16 in the byte order of the file unless the text shows otherwise) or eight
 * zero bytes (undefined). ASCII and undefined are read as UTF-8, which covers ASCII and is what
 * writers put there in practice; a value without a known code is read whole as UTF-8. Padding
 * of trailing NULs and spaces is removed. Text of more than `limit` bytes is cut there, at a
 * character's start.
 */
export function decodeUserComment(
  value: Uint8Array,
  littleEndian: boolean,
  limit = PICTURE_TEXT_LIMIT,
): PictureText {
  let text: string;
  let cut: boolean;
  if (startsWith(value, 'UNICODE\0')) {
    const body = value.subarray(8);
    // Whole UTF-16 units only; a pair split by the cut decodes to one replacement character.
    cut = body.length > limit;
    text = decodeUtf16(cut ? body.subarray(0, limit - (limit % 2)) : body, littleEndian);
  } else {
    const known = startsWith(value, 'ASCII\0\0\0') || startsWith(value, '\0\0\0\0\0\0\0\0');
    const body = known ? value.subarray(8) : value;
    cut = body.length > limit;
    text = utf8.decode(cutUtf8Bytes(body, limit));
  }
  let end = text.length;
  while (end > 0 && (text.charCodeAt(end - 1) === 0 || text.charCodeAt(end - 1) === 0x20)) end--;
  return { text: text.slice(0, end), cut };
}
