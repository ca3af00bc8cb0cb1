// Small picture files built byte by byte for the tests of the generation-data readers: a 1×1
// PNG with any chunks, a JPEG and a WebP (still or animated) with an EXIF block and an XMP
// packet, the EXIF (TIFF) block itself with a UserComment or IFD0 text tags, and the packet.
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

/**
 * An IFD0 text tag. `count` is written instead of the text's own length (with its NUL), to make
 * an entry that claims more bytes than the block holds.
 */
export interface Ifd0Tag {
  tag: number;
  text: string;
  count?: number;
}

/**
 * A TIFF block whose IFD0 holds the given tags as ASCII (type 2) values, each UTF-8 bytes and a
 * NUL, as Pillow writes a text (the node-graph UI's WebP save, Image.getexif()): inline when they
 * fit in four bytes, else after the IFD.
 */
export function ifd0Tiff(tags: readonly Ifd0Tag[], littleEndian = true): Uint8Array {
  const values = tags.map(({ text }) => concatBytes([encoder.encode(text), Uint8Array.of(0)]));
  const ifdEnd = 8 + 2 + 12 * tags.length + 4;
  const outside = values.filter((value) => value.length > 4);
  const out = new Uint8Array(ifdEnd + outside.reduce((sum, value) => sum + value.length, 0));
  const view = new DataView(out.buffer);
  out.set(ascii(littleEndian ? 'II' : 'MM'));
  view.setUint16(2, 42, littleEndian);
  view.setUint32(4, 8, littleEndian);
  view.setUint16(8, tags.length, littleEndian);
  let valueAt = ifdEnd;
  tags.forEach(({ tag, count }, i) => {
    const value = values[i] as Uint8Array;
    const at = 10 + 12 * i;
    view.setUint16(at, tag, littleEndian);
    view.setUint16(at + 2, 2, littleEndian);
    view.setUint32(at + 4, count ?? value.length, littleEndian);
    if (value.length <= 4) out.set(value, at + 8);
    else {
      view.setUint32(at + 8, valueAt, littleEndian);
      out.set(value, valueAt);
      valueAt += value.length;
    }
  });
  return out;
}

const XMP_ESCAPES: Readonly<Record<string, string>> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };

/** Text as XML character data. */
function xmlText(text: string): string {
  return text.replace(/[&<>]/g, (c) => XMP_ESCAPES[c] as string);
}

/** A language alternative property, as XMP writes dc:description and exif:UserComment. */
export function xmpAlt(name: string, text: string): string {
  return `<${name}><rdf:Alt><rdf:li xml:lang="x-default">${xmlText(text)}</rdf:li></rdf:Alt></${name}>`;
}

/**
 * An XMP packet (ISO 16684-1's serialization, as Adobe's toolkit writes it: the xpacket wrapper,
 * x:xmpmeta, rdf:RDF) with one rdf:Description holding `properties`.
 */
export function xmpPacket(properties: string): string {
  return (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n' +
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">' +
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' +
    '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" ' +
    'xmlns:exif="http://ns.adobe.com/exif/1.0/" ' +
    'xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/">' +
    properties +
    '</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>'
  );
}

/** A JPEG APP1 segment: its marker, its length, its payload. */
function app1(payload: Uint8Array): Uint8Array {
  const length = payload.length + 2;
  if (length > 0xffff) throw new Error('A JPEG segment holds at most 65,533 bytes');
  return concatBytes([Uint8Array.of(0xff, 0xe1, length >>> 8, length & 0xff), payload]);
}

/** What a picture file holds besides its EXIF block. */
export interface PictureParts {
  /** An XMP packet, in its own segment or chunk. */
  xmp?: string;
  /** The picture data (a JPEG's scan data, a WebP's VP8L chunk), of any size for benchmarks. */
  picture?: Uint8Array;
}

/**
 * A JPEG: start of image, an APP1 Exif segment and an APP1 XMP segment (each when given), a scan
 * header, data, end.
 */
export function jpegFile(tiff?: Uint8Array, { xmp, picture }: PictureParts = {}): Uint8Array {
  const pieces: Uint8Array[] = [Uint8Array.of(0xff, 0xd8)];
  if (tiff !== undefined) pieces.push(app1(concatBytes([ascii('Exif\0\0'), tiff])));
  if (xmp !== undefined) {
    pieces.push(app1(concatBytes([ascii('http://ns.adobe.com/xap/1.0/\0'), encoder.encode(xmp)])));
  }
  pieces.push(Uint8Array.of(0xff, 0xdb, 0, 3, 0)); // a (token) quantisation table segment
  pieces.push(Uint8Array.of(0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0)); // scan header
  pieces.push(picture ?? Uint8Array.of(0x12, 0x34), Uint8Array.of(0xff, 0xd9)); // scan data, end
  return concatBytes(pieces);
}

function riffChunk(type: string, data: Uint8Array): Uint8Array {
  const pad = data.length % 2 === 1 ? [Uint8Array.of(0)] : [];
  return concatBytes([ascii(type), u32le(data.length), data, ...pad]);
}

function riffFile(chunks: Uint8Array[]): Uint8Array {
  const body = concatBytes([ascii('WEBP'), ...chunks]);
  return concatBytes([ascii('RIFF'), u32le(body.length), body]);
}

const VP8L = riffChunk('VP8L', Uint8Array.of(0x2f, 0, 0, 0, 0, 0x88, 0x88, 0x08));

/**
 * A WebP: a lossless 1×1 picture chunk and, when given, an EXIF chunk, optionally with the
 * "Exif\0\0" preamble that some writers copy from JPEG, and an XMP chunk.
 */
export function webpFile(
  tiff?: Uint8Array,
  withPreamble = false,
  { xmp, picture }: PictureParts = {},
): Uint8Array {
  const chunks = [picture === undefined ? VP8L : riffChunk('VP8L', picture)];
  if (tiff !== undefined) {
    chunks.push(riffChunk('EXIF', withPreamble ? concatBytes([ascii('Exif\0\0'), tiff]) : tiff));
  }
  if (xmp !== undefined) chunks.push(riffChunk('XMP ', encoder.encode(xmp)));
  return riffFile(chunks);
}

/**
 * An animated WebP in the extended layout (the WebP container specification): VP8X with the
 * animation flag (and the EXIF flag when given), ANIM, one ANMF chunk of a 1×1 frame per frame,
 * then the EXIF chunk, as libwebp's muxer writes an animation with metadata.
 */
export function animatedWebpFile(tiff: Uint8Array | undefined, frames = 3): Uint8Array {
  const flags = 0x02 | (tiff === undefined ? 0 : 0x08);
  // Flags, 3 reserved bytes, canvas width - 1 and height - 1 in 24 bits each.
  const vp8x = riffChunk('VP8X', Uint8Array.of(flags, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const anim = riffChunk('ANIM', Uint8Array.of(0, 0, 0, 0, 0, 0));
  // Frame x / 2, y / 2, width - 1, height - 1 (24 bits each), duration (24 bits), flags.
  const frameHeader = Uint8Array.of(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0);
  const chunks = [vp8x, anim];
  for (let i = 0; i < frames; i++) chunks.push(riffChunk('ANMF', concatBytes([frameHeader, VP8L])));
  if (tiff !== undefined) chunks.push(riffChunk('EXIF', tiff));
  return riffFile(chunks);
}
