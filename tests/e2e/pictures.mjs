// Pictures for the tests and benchmarks, made here: PNG files written with Node's own zlib, so
// nothing needs an image tool.
import { randomBytes } from 'node:crypto';
import { crc32, deflateSync } from 'node:zlib';

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([length, body, crc]);
}

const rgb = (hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));

/** A true-colour PNG of the given rows, each `width * 3` bytes of red, green and blue. */
function encodePng(width, rows, level = 6) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(rows.length, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // true colour
  const filtered = rows.map((row) => Buffer.concat([Buffer.from([0]), row]));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(filtered), { level })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** The PNG with a `tEXt` chunk of each keyword and text added before its end, as generators write. */
export function pngWithText(png, texts) {
  const end = png.length - 12; // the IEND chunk
  const added = Object.entries(texts).map(([keyword, text]) =>
    chunk(
      'tEXt',
      Buffer.concat([Buffer.from(`${keyword}\0`, 'latin1'), Buffer.from(text, 'latin1')]),
    ),
  );
  return Buffer.concat([png.subarray(0, end), ...added, png.subarray(end)]);
}

/** A PNG shading diagonally from one #rrggbb colour to another. */
export function gradientPng(width, height, from, to) {
  const [a, b] = [rgb(from), rgb(to)];
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(width * 3);
    for (let x = 0; x < width; x++) {
      const t = (x + y) / (width + height - 2 || 1);
      for (let c = 0; c < 3; c++) row[x * 3 + c] = Math.round(a[c] + (b[c] - a[c]) * t);
    }
    rows.push(row);
  }
  return encodePng(width, rows);
}

/**
 * A PNG of random colours of about `bytes` bytes: noise does not compress, so the file is as
 * big as its pixels and costs what a photograph of that size costs to decode.
 */
export function noisePng(bytes) {
  const width = 512;
  const height = Math.max(1, Math.round(bytes / (width * 3)));
  return encodePng(
    width,
    Array.from({ length: height }, () => randomBytes(width * 3)),
    1,
  );
}

/** A valid PNG padded after its end to exactly `size` bytes (decoders ignore the padding). */
export function pngOfSize(size) {
  const png = gradientPng(8, 8, '#c2956a', '#1e293b');
  return Buffer.concat([png, Buffer.alloc(size - png.length)]);
}

export function dataUrl(png, type = 'image/png') {
  return `data:${type};base64,${png.toString('base64')}`;
}

/**
 * The JPEG with an EXIF block whose UserComment holds the text, as UTF-16 ("UNICODE"), the way
 * the web UIs and hosted services write it: an APP1 segment right after the start marker.
 */
export function jpegWithUserComment(jpeg, text) {
  const comment = Buffer.concat([Buffer.from('UNICODE\0', 'latin1'), Buffer.from(text, 'utf16le')]);
  // Little-endian TIFF: header, IFD0 of one entry (the Exif IFD's offset), the Exif IFD of one
  // entry (UserComment, UNDEFINED, its length, its offset), then the comment.
  const tiff = Buffer.alloc(8 + 18 + 18);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  tiff.writeUInt16LE(1, 8);
  tiff.writeUInt16LE(0x8769, 10);
  tiff.writeUInt16LE(4, 12);
  tiff.writeUInt32LE(1, 14);
  tiff.writeUInt32LE(26, 18);
  tiff.writeUInt16LE(1, 26);
  tiff.writeUInt16LE(0x9286, 28);
  tiff.writeUInt16LE(7, 30);
  tiff.writeUInt32LE(comment.length, 32);
  tiff.writeUInt32LE(44, 36);
  const exif = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff, comment]);
  const length = Buffer.alloc(2);
  length.writeUInt16BE(exif.length + 2);
  return Buffer.concat([
    jpeg.subarray(0, 2),
    Buffer.from([0xff, 0xe1]),
    length,
    exif,
    jpeg.subarray(2),
  ]);
}
