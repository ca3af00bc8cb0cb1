// Real RGBA PNG pictures, pixels and all, with bytes hidden in the lowest bit of their alpha
// values the way NovelAI and the web UI's "stealth pnginfo" extension hide generation data: for
// the tests and the benchmark of alphaChannelText.ts. The rows are filtered with every PNG
// filter in turn, so that a reader that unfilters one of them wrongly reads wrong bits.
import { gzipSync, zlibSync } from 'fflate';

import { concatBytes } from '../bytes';
import { PNG_SIGNATURE } from '../pngChunks';
import { ascii, pngChunk } from './imageFiles';

export const PLAIN_MAGIC = 'stealth_pnginfo';
export const GZIP_MAGIC = 'stealth_pngcomp';

const encoder = new TextEncoder();

/**
 * The bytes a writer hides: the magic, the data's length in bits (32-bit big-endian; another
 * length may be given to make a lying header), then the data.
 */
export function hiddenBytes(
  magic: string,
  data: Uint8Array,
  lengthBits = data.length * 8,
): Uint8Array {
  const length = Uint8Array.of(
    lengthBits >>> 24,
    (lengthBits >>> 16) & 0xff,
    (lengthBits >>> 8) & 0xff,
    lengthBits & 0xff,
  );
  return concatBytes([ascii(magic), length, data]);
}

/** The text hidden as the extension hides it uncompressed: UTF-8 after "stealth_pnginfo". */
export function hiddenPlainText(text: string): Uint8Array {
  return hiddenBytes(PLAIN_MAGIC, encoder.encode(text));
}

/** The text hidden gzip-compressed after "stealth_pngcomp", as NovelAI hides its JSON. */
export function hiddenGzipText(text: string): Uint8Array {
  return hiddenBytes(GZIP_MAGIC, gzipSync(encoder.encode(text)));
}

export interface AlphaPngOptions {
  /**
   * Header fields to write instead of 8-bit RGBA without interlacing. Only the header says so:
   * the rows stay 8-bit RGBA, so a reader that ignored the header would find the hidden bytes.
   */
  bitDepth?: number;
  colourType?: number;
  interlace?: number;
  /** How far each colour value strays at random, 0 to 255: more makes a larger file. */
  noise?: number;
  /**
   * Each pixel's alpha value, of which a pixel that hides a bit keeps all but the lowest bit.
   * NovelAI writes 255, so that the pixels that hide bits are 254 or 255.
   */
  alpha?: (x: number, y: number) => number;
  /** The most compressed bytes in one IDAT chunk. */
  idatSize?: number;
  /** The rows the picture data holds, when fewer than the header says: a picture cut short. */
  rows?: number;
  /** Changes the zlib stream before it is cut into IDAT chunks: to damage it, say. */
  zlib?: (stream: Uint8Array) => Uint8Array;
  /** Chunks written between the header and the picture data: text chunks, say. */
  chunks?: Uint8Array[];
}

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** What PNG filter `filter` predicts a byte to be from the bytes left, up, and up and left. */
function predict(filter: number, a: number, b: number, c: number): number {
  switch (filter) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      return (a + b) >> 1;
    case 4:
      return paeth(a, b, c);
    default:
      return 0;
  }
}

/**
 * A `width`×`height` RGBA PNG whose alpha values hide `hidden` bit by bit, down each column in
 * turn from the left, each byte's most significant bit first, in the lowest bit of the alpha
 * value. The colours are a gradient with noise from a fixed seed; row y is filtered with filter
 * y mod 5 (None, Sub, Up, Average, Paeth).
 */
export function rgbaPngWithHiddenText(
  width: number,
  height: number,
  hidden: Uint8Array,
  options: AlphaPngOptions = {},
): Uint8Array {
  if (hidden.length * 8 > width * height) throw new Error('The picture is too small to hide it');
  const { noise = 64, alpha = () => 255, idatSize = 8192 } = options;
  const rowLength = width * 4;
  const pixels = new Uint8Array(rowLength * height);
  let seed = 12345;
  const random = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed >>> 16;
  };
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * rowLength + x * 4;
      pixels[at] = (x + (random() % (noise + 1))) & 0xff;
      pixels[at + 1] = (y + (random() % (noise + 1))) & 0xff;
      pixels[at + 2] = (x + y + (random() % (noise + 1))) & 0xff;
      pixels[at + 3] = alpha(x, y);
    }
  }
  for (let bit = 0; bit < hidden.length * 8; bit++) {
    const x = Math.floor(bit / height);
    const y = bit % height;
    const value = ((hidden[bit >> 3] as number) >> (7 - (bit & 7))) & 1;
    const at = y * rowLength + x * 4 + 3;
    pixels[at] = ((pixels[at] as number) & 0xfe) | value;
  }

  const filtered = new Uint8Array((rowLength + 1) * height);
  for (let y = 0; y < height; y++) {
    const filter = y % 5;
    const out = y * (rowLength + 1);
    filtered[out] = filter;
    for (let i = 0; i < rowLength; i++) {
      const at = y * rowLength + i;
      const a = i >= 4 ? (pixels[at - 4] as number) : 0;
      const b = y > 0 ? (pixels[at - rowLength] as number) : 0;
      const c = i >= 4 && y > 0 ? (pixels[at - rowLength - 4] as number) : 0;
      filtered[out + 1 + i] = ((pixels[at] as number) - predict(filter, a, b, c)) & 0xff;
    }
  }

  const rows = Math.min(options.rows ?? height, height);
  let stream: Uint8Array = zlibSync(filtered.subarray(0, rows * (rowLength + 1)), { level: 6 });
  if (options.zlib !== undefined) stream = options.zlib(stream);
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = options.bitDepth ?? 8;
  header[9] = options.colourType ?? 6;
  header[12] = options.interlace ?? 0;
  const idat: Uint8Array[] = [];
  for (let at = 0; at < stream.length; at += idatSize) {
    idat.push(pngChunk('IDAT', stream.subarray(at, at + idatSize)));
  }
  return concatBytes([
    Uint8Array.from(PNG_SIGNATURE),
    pngChunk('IHDR', header),
    ...(options.chunks ?? []),
    ...idat,
    pngChunk('IEND', new Uint8Array(0)),
  ]);
}
