// Finds the EXIF block of a JPEG or WebP file and checks, on the way, that the file's outer
// structure holds together: a file whose segments or chunks run past its end is reported as
// broken rather than read further. Lengths come from the file, so each is checked against the
// bytes that are really there; nothing is copied.

export type ExifBlockResult =
  | { ok: true; exif: Uint8Array | undefined; xmp: Uint8Array | undefined }
  | { ok: false; reason: string };

const EXIF_PREAMBLE = [0x45, 0x78, 0x69, 0x66, 0, 0];
// "http://ns.adobe.com/xap/1.0/" and its NUL: the APP1 segment of an XMP packet.
const XMP_PREAMBLE = Array.from('http://ns.adobe.com/xap/1.0/\0', (c) => c.charCodeAt(0));

function startsAt(bytes: Uint8Array, at: number, preamble: readonly number[]): boolean {
  return preamble.every((byte, i) => bytes[at + i] === byte);
}

/**
 * The most segments walked before a JPEG's scan, and chunks in a WebP. Real files have tens of
 * segments before the scan, and an animated WebP a frame chunk per frame; a crafted file of
 * hundreds of megabytes of empty segments would hold the window for half a second, so more than
 * this counts as a broken file.
 */
export const MAX_JPEG_SEGMENTS = 65_536;
const MAX_WEBP_CHUNKS = 1_000_000;

function ascii(bytes: Uint8Array, at: number, length: number): string {
  return String.fromCharCode(...bytes.subarray(at, at + length));
}

/** Whether the bytes begin as a JPEG file does: a start-of-image marker and another marker. */
export function hasJpegSignature(bytes: Uint8Array): boolean {
  return bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
}

/** Whether the bytes begin as a WebP file does: "RIFF", a size, "WEBP". */
export function hasWebpSignature(bytes: Uint8Array): boolean {
  return bytes.length >= 12 && ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 4) === 'WEBP';
}

/**
 * The first APP1 "Exif" segment of a JPEG file (after its preamble), and the first XMP packet.
 * The segments are walked up
 * to the start of the scan, which is where the metadata ends; the compressed picture after it is
 * not checked, since a JPEG cut short in its picture data still shows, in part.
 */
export function jpegExifBlock(bytes: Uint8Array): ExifBlockResult {
  if (!hasJpegSignature(bytes)) return { ok: false, reason: 'Not a JPEG file' };
  const cutShort = { ok: false, reason: 'The JPEG file is cut short' } as const;
  let exif: Uint8Array | undefined;
  let xmp: Uint8Array | undefined;
  let at = 2;
  for (let segments = 0; ; segments++) {
    if (segments > MAX_JPEG_SEGMENTS)
      return { ok: false, reason: 'The JPEG file has too many segments' };
    if (at >= bytes.length) return cutShort;
    if (bytes[at] !== 0xff) return { ok: false, reason: 'A JPEG segment is damaged' };
    // Any number of 0xFF fill bytes may stand before a marker.
    while (at < bytes.length && bytes[at] === 0xff) at++;
    if (at >= bytes.length) return cutShort;
    const marker = bytes[at] as number;
    at++;
    if (marker === 0xd9) return { ok: false, reason: 'The JPEG file has no picture' };
    // Restart markers and TEM stand alone, without a length.
    if ((marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) continue;
    if (at + 2 > bytes.length) return cutShort;
    const length = ((bytes[at] as number) << 8) | (bytes[at + 1] as number);
    if (length < 2) return { ok: false, reason: 'A JPEG segment is damaged' };
    if (at + length > bytes.length) return cutShort;
    if (marker === 0xe1 && exif === undefined && startsAt(bytes, at + 2, EXIF_PREAMBLE)) {
      exif = bytes.subarray(at + 2 + EXIF_PREAMBLE.length, at + length);
    }
    if (marker === 0xe1 && xmp === undefined && startsAt(bytes, at + 2, XMP_PREAMBLE)) {
      xmp = bytes.subarray(at + 2 + XMP_PREAMBLE.length, at + length);
    }
    if (marker === 0xda) return { ok: true, exif, xmp };
    at += length;
  }
}

const PICTURE_CHUNKS = new Set(['VP8 ', 'VP8L', 'ANMF']);
const FIRST_CHUNKS = new Set(['VP8 ', 'VP8L', 'VP8X']);

function uint32le(bytes: Uint8Array, at: number): number {
  return (
    ((bytes[at] as number) | ((bytes[at + 1] as number) << 8) | ((bytes[at + 2] as number) << 16)) +
    (bytes[at + 3] as number) * 0x1000000
  );
}

/**
 * The first "EXIF" and "XMP " chunks of a WebP file. Every chunk must lie whole inside the RIFF container,
 * which must lie inside the file, and there must be picture data.
 */
export function webpExifBlock(bytes: Uint8Array): ExifBlockResult {
  if (!hasWebpSignature(bytes)) return { ok: false, reason: 'Not a WebP file' };
  const end = 8 + uint32le(bytes, 4);
  if (end > bytes.length) return { ok: false, reason: 'The WebP file is cut short' };
  let exif: Uint8Array | undefined;
  let xmp: Uint8Array | undefined;
  let sawPicture = false;
  let at = 12;
  for (let chunks = 0; at < end; chunks++) {
    if (chunks >= MAX_WEBP_CHUNKS)
      return { ok: false, reason: 'The WebP file has too many chunks' };
    if (end - at < 8) return { ok: false, reason: 'A WebP chunk is damaged' };
    const type = ascii(bytes, at, 4);
    const size = uint32le(bytes, at + 4);
    if (size > end - at - 8) return { ok: false, reason: 'The WebP file is cut short' };
    if (at === 12 && !FIRST_CHUNKS.has(type)) {
      return { ok: false, reason: 'The WebP file has no picture' };
    }
    if (PICTURE_CHUNKS.has(type)) sawPicture = true;
    if (type === 'EXIF' && exif === undefined) exif = bytes.subarray(at + 8, at + 8 + size);
    if (type === 'XMP ' && xmp === undefined) xmp = bytes.subarray(at + 8, at + 8 + size);
    // Chunks of odd size are followed by one byte of padding.
    at += 8 + size + (size % 2);
  }
  return sawPicture
    ? { ok: true, exif, xmp }
    : { ok: false, reason: 'The WebP file has no picture' };
}
