// Reads the generation data that some generators hide in a PNG's pixels instead of its text
// chunks: NovelAI, and the Stable Diffusion web UI with the "stealth pnginfo" extension, write it
// into the lowest bit of each pixel's alpha value.
//
// The layout, as NovelAI's own reader and writer (github.com/NovelAI/novelai-image-metadata,
// nai_meta.py and nai_meta_writer.py) and the extension's (github.com/ashen-sensored/
// sd_webui_stealth_pnginfo, scripts/stealth_pnginfo.py) read and write it:
// - the bits run down each column in turn: x from 0 to width - 1 and, in each column, y from 0
//   to height - 1; each is the lowest bit of that pixel's alpha value;
// - eight bits make a byte, the first bit the most significant;
// - 15 bytes of magic: "stealth_pnginfo" when UTF-8 text follows, "stealth_pngcomp" when gzip
//   data follows (NovelAI's, inflating to JSON);
// - the data's length in bits, 32-bit big-endian;
// - the data.
//
// The pixels are decoded as they are needed, never the whole picture for nothing: PNG rows come
// top to bottom, so the first magic byte is known after 8 rows, and a picture without hidden
// data, nearly every picture, is turned down after inflating a few rows of it. Only the alpha
// values of the columns that hold bits are unfiltered: with four bytes to a pixel, PNG's filters
// predict each byte from the same channel's bytes, so the alpha values need nothing else.
//
// A file comes from anywhere: nothing is allocated from the size its header claims beyond the
// alpha values of two rows, the length the data claims is checked against the pixels there are,
// and no more is inflated than the answer needs or the bounds allow.
import { Gunzip, Unzlib } from 'fflate';

import { inflatePrefix } from './boundedInflate';
import { hasPngSignature, MAX_PNG_CHUNKS, uint32 } from './pngChunks';
import { cutUtf8Bytes, PICTURE_TEXT_LIMIT } from './textLimits';

/**
 * What the alpha values of a PNG hide: nothing this reader knows of (the picture has no alpha
 * channel it reads, or no magic there), a text (`cut` when longer than PICTURE_TEXT_LIMIT bytes
 * and cut there), or a damaged one: the magic is there, but what follows cannot be read.
 */
export type AlphaChannelReading =
  | { kind: 'none' }
  | { kind: 'text'; text: string; cut: boolean }
  | { kind: 'damaged'; reason: string };

/**
 * The most bytes of rows (filter bytes and pixels) decoded for one picture; a text that needs
 * more is given as damaged. 32 MiB holds a picture of 2,800×2,800 (NovelAI's largest are
 * 1,024×1,536, 6 MiB) and inflates in about a tenth of a second; more would hold the window for
 * seconds on a crafted file. The text only needs the whole picture when it runs past the first
 * column, and a generator's text fills a few columns of a picture of ordinary size.
 */
const PIXEL_DATA_LIMIT = 32 * 1024 * 1024;

/** A wider picture is not read: its rows alone would be a gigabyte. */
const MAX_WIDTH = 2 ** 24;
const MAX_HEIGHT = 0x7fffffff;

const MAGIC_BYTES = 15;
const HEADER_BYTES = MAGIC_BYTES + 4;
const HEADER_BITS = HEADER_BYTES * 8;
const PLAIN_MAGIC = Uint8Array.from('stealth_pnginfo', (c) => c.charCodeAt(0));
const GZIP_MAGIC = Uint8Array.from('stealth_pngcomp', (c) => c.charCodeAt(0));

/**
 * The most compressed bytes read. Deflate spends at most 15 bits on a byte of text, so the text
 * up to its limit never takes twice as many bytes; more could only be empty blocks.
 */
const GZIP_INPUT_LIMIT = 2 * PICTURE_TEXT_LIMIT + 1024;

/**
 * The compressed picture data is pushed through the inflater in slices sized to give about the
 * rows the next answer needs: a slice too large inflates rows for nothing (deflate expands up to
 * 1032 times), one too small costs the inflater's own work per push.
 */
const MIN_SLICE = 1024;
const MAX_SLICE = 64 * 1024;

const IHDR = 0x49484452;
const IDAT = 0x49444154;
const IEND = 0x49454e44;

const lenientUtf8 = new TextDecoder('utf-8');

interface Picture {
  bytes: Uint8Array;
  width: number;
  height: number;
}

/** The picture's size, when it is an 8-bit RGBA PNG without interlacing that can hold a header. */
function rgbaPicture(bytes: Uint8Array): Picture | undefined {
  if (!hasPngSignature(bytes) || bytes.length < 33) return undefined;
  if (uint32(bytes, 8) !== 13 || uint32(bytes, 12) !== IHDR) return undefined;
  const width = uint32(bytes, 16);
  const height = uint32(bytes, 20);
  const [bitDepth, colourType, compression, filter, interlace] = bytes.subarray(24, 29);
  if (bitDepth !== 8 || colourType !== 6 || compression !== 0 || filter !== 0) return undefined;
  if (interlace !== 0 || width === 0 || width > MAX_WIDTH || height > MAX_HEIGHT) return undefined;
  if (width * height < HEADER_BITS) return undefined;
  return { bytes, width, height };
}

/** The picture data: the IDAT chunks' contents one after another, handed out in pieces. */
class PictureData {
  /** Where the next chunk starts. */
  private chunk = 33;
  private chunks = 1;
  private at = 0;
  private end = 0;
  private sawData = false;
  private ended = false;

  constructor(private readonly bytes: Uint8Array) {}

  /** The next at most `most` bytes, or undefined after the last. */
  next(most: number): Uint8Array | undefined {
    const bytes = this.bytes;
    while (this.at >= this.end) {
      if (this.ended || this.chunks++ >= MAX_PNG_CHUNKS || bytes.length - this.chunk < 12) {
        this.ended = true;
        return undefined;
      }
      const length = uint32(bytes, this.chunk);
      const type = uint32(bytes, this.chunk + 4);
      if (length > bytes.length - this.chunk - 12) {
        this.ended = true;
        return undefined;
      }
      if (type === IDAT) {
        this.sawData = true;
        this.at = this.chunk + 8;
        this.end = this.at + length;
      } else if (this.sawData || type === IEND) {
        // The IDAT chunks run one after another; the first other chunk after them ends them.
        this.ended = true;
      }
      this.chunk += 12 + length;
    }
    const piece = bytes.subarray(this.at, Math.min(this.end, this.at + most));
    this.at += piece.length;
    return piece;
  }
}

/** What the rows are read for. */
interface RowReader {
  /** How many rows, from the top, the next answer needs. */
  rowsWanted(): number;
  /** Takes row `y`'s alpha values of the columns read; true once the answer is known. */
  row(alpha: Uint8Array, y: number): boolean;
}

/** The PNG filters' prediction of a byte from the bytes left, up, and up and left. */
function predict(filter: number, left: number, up: number, upLeft: number): number {
  switch (filter) {
    case 1:
      return left;
    case 2:
      return up;
    case 3:
      return (left + up) >> 1;
    case 4: {
      const p = left + up - upLeft;
      const pa = Math.abs(p - left);
      const pb = Math.abs(p - up);
      const pc = Math.abs(p - upLeft);
      return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
    }
    default:
      return 0;
  }
}

/**
 * Decodes the picture's rows from the top, unfiltering the alpha values of its first `columns`
 * columns, and hands each row to the reader until it has its answer: 'answered' then, or
 * 'short' when the rows ran out first (the data ended, was damaged, or reached its bound).
 */
function readRows(picture: Picture, columns: number, reader: RowReader): 'answered' | 'short' {
  const { width, height } = picture;
  const stride = width * 4 + 1;
  // A zlib stream that inflates to more than the rows is not read past them.
  const limit = Math.min(height * stride, PIXEL_DATA_LIMIT);
  // Where in a row the last alpha value read is: pixel x's is at 4x + 4, after the filter byte.
  const lastAlpha = 4 * columns;
  let previous = new Uint8Array(columns);
  let current = new Uint8Array(columns);
  let y = 0;
  let inRow = 0;
  let filter = 0;
  let taken = 0;
  // Set by the inflater's callback, where the compiler does not follow it.
  let state = 'reading' as 'reading' | 'answered' | 'broken';

  const take = (data: Uint8Array) => {
    if (state !== 'reading') return;
    const length = Math.min(data.length, limit - taken);
    taken += length;
    let i = 0;
    while (i < length) {
      if (inRow === 0) {
        filter = data[i++] as number;
        inRow = 1;
        if (filter > 4) {
          state = 'broken';
          return;
        }
        continue;
      }
      if (inRow <= lastAlpha) {
        // On to the next alpha value: the next multiple of 4.
        const next = (inRow + 3) & ~3;
        if (next - inRow >= length - i) {
          inRow += length - i;
          break;
        }
        i += next - inRow;
        const x = next / 4 - 1;
        const left = x > 0 ? (current[x - 1] as number) : 0;
        const upLeft = x > 0 ? (previous[x - 1] as number) : 0;
        const predicted = predict(filter, left, previous[x] as number, upLeft);
        current[x] = ((data[i++] as number) + predicted) & 0xff;
        inRow = next + 1;
      } else {
        const skip = Math.min(stride - inRow, length - i);
        i += skip;
        inRow += skip;
      }
      if (inRow === stride) {
        inRow = 0;
        if (reader.row(current, y)) {
          state = 'answered';
          return;
        }
        [previous, current] = [current, previous];
        y++;
      }
    }
  };

  const inflater = new Unzlib(take);
  const data = new PictureData(picture.bytes);
  let fed = 0;
  try {
    while (state === 'reading' && taken < limit) {
      const wanted = Math.min(reader.rowsWanted(), height) * stride - taken;
      // Until some output tells the ratio, picture data is taken to inflate to about twice its size.
      const ratio = taken > 0 ? taken / fed : 2;
      let slice = Math.min(Math.max(Math.ceil(wanted / ratio), MIN_SLICE), MAX_SLICE);
      let pushed = false;
      for (
        let piece: Uint8Array | undefined;
        state === 'reading' && slice > 0 && (piece = data.next(slice));
      ) {
        inflater.push(piece);
        fed += piece.length;
        slice -= piece.length;
        pushed = true;
      }
      if (!pushed) {
        if (state === 'reading') inflater.push(new Uint8Array(0), true);
        break;
      }
    }
  } catch {
    // Damaged zlib data: the rows end where it is.
  }
  return state === 'answered' ? 'answered' : 'short';
}

/** Sets bit `bit` of `bytes`, counting from the first byte's most significant bit, from `alpha`. */
function setBit(bytes: Uint8Array, bit: number, alpha: number): void {
  const at = bit >> 3;
  bytes[at] = (bytes[at] as number) | ((alpha & 1) << (7 - (bit & 7)));
}

/** How many rows from the top hold the bits `start` to `end` (not included). */
function rowsHolding(start: number, end: number, height: number): number {
  if (end - start >= height) return height;
  const first = start % height;
  const last = (end - 1) % height;
  return first <= last ? last + 1 : height;
}

type HeaderReading =
  | { kind: 'none' }
  | { kind: 'damaged'; reason: string }
  | { kind: 'header'; compressed: boolean; lengthBits: number };

/** The magic and length at the start of the hidden bits, reading as few rows as it can. */
function readHeader(picture: Picture): HeaderReading {
  const { width, height } = picture;
  const header = new Uint8Array(HEADER_BYTES);
  // The rows each header byte needs, and whether it was checked; short pictures hold a byte's
  // bits across two columns.
  const rowsNeeded = Array.from({ length: HEADER_BYTES }, (_, j) =>
    rowsHolding(8 * j, 8 * j + 8, height),
  );
  const known = new Array<boolean>(HEADER_BYTES).fill(false);
  let unknown = HEADER_BYTES;
  let plain = true;
  let compressed = true;
  const columns = Math.min(width, Math.ceil(HEADER_BITS / height));
  const outcome = readRows(picture, columns, {
    rowsWanted: () => Math.min(...rowsNeeded.filter((_, j) => !known[j])),
    row(alpha, y) {
      for (let x = 0; x < columns; x++) {
        const bit = x * height + y;
        if (bit < HEADER_BITS) setBit(header, bit, alpha[x] as number);
      }
      for (let j = 0; j < HEADER_BYTES; j++) {
        if (known[j] || (rowsNeeded[j] as number) > y + 1) continue;
        known[j] = true;
        unknown--;
        if (j < MAGIC_BYTES) {
          plain &&= header[j] === PLAIN_MAGIC[j];
          compressed &&= header[j] === GZIP_MAGIC[j];
        }
      }
      return (!plain && !compressed) || unknown === 0;
    },
  });
  const magicKnown = known.slice(0, MAGIC_BYTES).every(Boolean);
  if (!plain && !compressed) return { kind: 'none' };
  if (outcome === 'short') {
    return magicKnown
      ? { kind: 'damaged', reason: 'The picture ends within the header of the text hidden in it' }
      : { kind: 'none' };
  }
  return { kind: 'header', compressed, lengthBits: uint32(header, MAGIC_BYTES) };
}

/**
 * The text hidden in the lowest bits of a PNG's alpha values, as NovelAI and the web UI's
 * "stealth pnginfo" extension write it. Takes a whole PNG file whose chunks the caller has
 * checked (with readPngText); never throws.
 */
export function readAlphaChannelText(bytes: Uint8Array): AlphaChannelReading {
  let header: HeaderReading = { kind: 'none' };
  try {
    const picture = rgbaPicture(bytes);
    if (picture === undefined) return { kind: 'none' };
    header = readHeader(picture);
    if (header.kind !== 'header') return header;
    return readText(picture, header.compressed, header.lengthBits);
  } catch {
    // Nothing above throws on any file; should it, a reading is still given.
    return header.kind === 'header'
      ? { kind: 'damaged', reason: 'The text hidden in the picture cannot be read' }
      : { kind: 'none' };
  }
}

function readText(picture: Picture, compressed: boolean, lengthBits: number): AlphaChannelReading {
  const { width, height } = picture;
  if (lengthBits > width * height - HEADER_BITS) {
    return { kind: 'damaged', reason: 'The text hidden in the picture is longer than the picture' };
  }
  // A last bit short of a byte is left out, as the writers only ever write whole bytes.
  const claimed = Math.floor(lengthBits / 8);
  // One byte over the limit tells whether a plain text goes on past it.
  const length = Math.min(claimed, compressed ? GZIP_INPUT_LIMIT : PICTURE_TEXT_LIMIT + 1);
  const data = new Uint8Array(length);
  if (length > 0) {
    const start = HEADER_BITS;
    const end = start + 8 * length;
    const columns = Math.min(width, Math.ceil(end / height));
    const rows = rowsHolding(start, end, height);
    const outcome = readRows(picture, columns, {
      rowsWanted: () => rows,
      row(alpha, y) {
        for (let x = y >= start ? 0 : Math.ceil((start - y) / height); x < columns; x++) {
          const bit = x * height + y - start;
          if (bit >= end - start) break;
          setBit(data, bit, alpha[x] as number);
        }
        return y + 1 >= rows;
      },
    });
    if (outcome === 'short') {
      return { kind: 'damaged', reason: 'The picture ends before the text hidden in it does' };
    }
  }
  let text: Uint8Array = data;
  if (compressed) {
    try {
      text = inflatePrefix(Gunzip, data, PICTURE_TEXT_LIMIT + 1);
    } catch {
      return { kind: 'damaged', reason: 'The text hidden in the picture does not inflate' };
    }
  }
  return {
    kind: 'text',
    text: lenientUtf8.decode(cutUtf8Bytes(text, PICTURE_TEXT_LIMIT)),
    cut: text.length > PICTURE_TEXT_LIMIT,
  };
}
