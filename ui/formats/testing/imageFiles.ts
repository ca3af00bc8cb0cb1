// Small picture files built byte by byte for the tests of the generation-data readers: a 1×1
// PNG with any chunks, a JPEG and a WebP with an EXIF block, and the EXIF (TIFF) block itself.
// The picture data is real enough for the readers' structure checks, nothing more.
import { zlibSync } from 'fflate';

import { concatBytes } from '../bytes';
import { crc32, PNG_SIGNATURE } from '../pngChunks';

const encoder = new TextEncoder();

export function ascii(text: string): Uint8Array {
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

function u32be(n: number): Uint8Array {
  return Uint8Array.of(n >>> 24, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff);
}

function u32le(n: number): Uint8Array {
  return Uint8Array.of(n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, n >>> 24);
}

/** A PNG chunk with its length and a correct CRC. */
export function pngChunk(type: string, data: Uint8Array): Uint8Array {
  const body = concatBytes([ascii(type), data]);
  return concatBytes([u32be(data.length), body, u32be(crc32(body))]);
}

/** A tEXt chunk; the text is written as UTF-8 (as many generators do) unless given as bytes. */
export function tEXt(keyword: string, text: string | Uint8Array): Uint8Array {
  const body = typeof text === 'string' ? encoder.encode(text) : text;
  return pngChunk('tEXt', concatBytes([ascii(keyword), Uint8Array.of(0), body]));
}

export function zTXt(keyword: string, text: string): Uint8Array {
  const packed = zlibSync(encoder.encode(text));
  return pngChunk('zTXt', concatBytes([ascii(keyword), Uint8Array.of(0, 0), packed]));
}

export function iTXt(keyword: string, text: string, compressed: boolean): Uint8Array {
  const body = compressed ? zlibSync(encoder.encode(text)) : encoder.encode(text);
  // Flag, method, language tag "en", translated keyword "", text.
  const head = Uint8Array.of(compressed ? 1 : 0, 0, 0x65, 0x6e, 0, 0);
  return pngChunk('iTXt', concatBytes([ascii(keyword), Uint8Array.of(0), head, body]));
}

export const IHDR = pngChunk('IHDR', Uint8Array.of(0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0));
// One grey pixel: filter byte 0, value 0.
export const IDAT = pngChunk('IDAT', zlibSync(Uint8Array.of(0, 0)));
export const IEND = pngChunk('IEND', new Uint8Array(0));

/** A 1×1 PNG with the given chunks between its header and its picture data. */
export function pngFile(...chunks: Uint8Array[]): Uint8Array {
  return concatBytes([Uint8Array.from(PNG_SIGNATURE), IHDR, ...chunks, IDAT, IEND]);
}

/** A UserComment value: its 8-byte character code, then the text in that code. */
export function userComment(
  code: 'ASCII' | 'UNICODE' | 'undefined',
  text: string,
  littleEndian = false,
): Uint8Array {
  if (code === 'ASCII') return concatBytes([ascii('ASCII\0\0\0'), encoder.encode(text)]);
  if (code === 'undefined') return concatBytes([new Uint8Array(8), encoder.encode(text)]);
  const units = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    units[2 * i + (littleEndian ? 0 : 1)] = unit & 0xff;
    units[2 * i + (littleEndian ? 1 : 0)] = unit >>> 8;
  }
  return concatBytes([ascii('UNICODE\0'), units]);
}

/**
 * A TIFF block as EXIF stores it: IFD0 holding only the pointer to the Exif IFD, which holds
 * only the UserComment (type UNDEFINED) at an offset after it. With `inIfd0` the comment sits
 * in IFD0 itself and there is no Exif IFD.
 */
export function exifTiff(comment: Uint8Array, littleEndian: boolean, inIfd0 = false): Uint8Array {
  const out = new Uint8Array(8 + 18 + 18 + comment.length);
  const view = new DataView(out.buffer);
  out.set(ascii(littleEndian ? 'II' : 'MM'));
  view.setUint16(2, 42, littleEndian);
  view.setUint32(4, 8, littleEndian);
  const entry = (at: number, tag: number, type: number, count: number, value: number) => {
    view.setUint16(at, 1, littleEndian);
    view.setUint16(at + 2, tag, littleEndian);
    view.setUint16(at + 4, type, littleEndian);
    view.setUint32(at + 6, count, littleEndian);
    view.setUint32(at + 10, value, littleEndian);
    view.setUint32(at + 14, 0, littleEndian);
  };
  if (inIfd0) entry(8, 0x9286, 7, comment.length, 44);
  else {
    entry(8, 0x8769, 4, 1, 26);
    entry(26, 0x9286, 7, comment.length, 44);
  }
  out.set(comment, 44);
  return out;
}

/** A JPEG: start of image, an APP1 Exif segment (when given), a scan header, data, end. */
export function jpegFile(tiff?: Uint8Array): Uint8Array {
  const pieces: Uint8Array[] = [Uint8Array.of(0xff, 0xd8)];
  if (tiff !== undefined) {
    const payload = concatBytes([ascii('Exif\0\0'), tiff]);
    const length = payload.length + 2;
    pieces.push(Uint8Array.of(0xff, 0xe1, length >>> 8, length & 0xff), payload);
  }
  pieces.push(Uint8Array.of(0xff, 0xdb, 0, 3, 0)); // a (token) quantisation table segment
  pieces.push(Uint8Array.of(0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0)); // scan header
  pieces.push(Uint8Array.of(0x12, 0x34, 0xff, 0xd9)); // scan data, end of image
  return concatBytes(pieces);
}

function riffChunk(type: string, data: Uint8Array): Uint8Array {
  const pad = data.length % 2 === 1 ? [Uint8Array.of(0)] : [];
  return concatBytes([ascii(type), u32le(data.length), data, ...pad]);
}

/**
 * A WebP: a lossless 1×1 picture chunk and, when given, an EXIF chunk, optionally with the
 * "Exif\0\0" preamble that some writers copy from JPEG.
 */
export function webpFile(tiff?: Uint8Array, withPreamble = false): Uint8Array {
  const chunks = [riffChunk('VP8L', Uint8Array.of(0x2f, 0, 0, 0, 0, 0x88, 0x88, 0x08))];
  if (tiff !== undefined) {
    chunks.push(riffChunk('EXIF', withPreamble ? concatBytes([ascii('Exif\0\0'), tiff]) : tiff));
  }
  const body = concatBytes([ascii('WEBP'), ...chunks]);
  return concatBytes([ascii('RIFF'), u32le(body.length), body]);
}
