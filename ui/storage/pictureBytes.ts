// Pictures between the forms the page holds them in (data URLs, as the editor, a paste or an
// import file brings them) and the bytes storage takes. The media type is read as the storage
// service reads a data URL: what stands between "data:" and the first ";", else a plain byte
// stream.
import type { PictureBytes } from './LibraryStorage';

const UNKNOWN_TYPE = 'application/octet-stream';

/**
 * The largest picture storage takes from its bytes, as the host's storage does: the editor takes
 * files of up to 4 MiB, and an import file may bring larger ones made elsewhere.
 */
const MAX_PICTURE_BYTES = 32 * 1024 * 1024;

/**
 * The media types storage takes with a picture's bytes, as the host's storage checks them:
 * "image/" and a subtype of the characters a registered media type name may hold (never a ",",
 * ";" or quote).
 */
const PICTURE_MEDIA_TYPE = /^image\/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]{0,126}$/i;

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/**
 * Why storage could not take a picture given as a data URL, or undefined when it can: its media
 * type must be an image type, its payload base64, and its bytes at most 32 MiB.
 */
export function pictureRefusal(dataUrl: string): string | undefined {
  const comma = dataUrl.indexOf(',');
  const header = comma < 0 ? '' : dataUrl.slice(0, comma);
  const semicolon = header.indexOf(';');
  const type = header.startsWith('data:') && semicolon >= 0 ? header.slice(5, semicolon) : '';
  if (!PICTURE_MEDIA_TYPE.test(type)) return 'a picture that is not an image';
  const payload = dataUrl.length - comma - 1;
  if (payload % 4 !== 0 || !BASE64.test(dataUrl.slice(comma + 1))) {
    return 'a picture that is not valid base64';
  }
  if ((payload / 4) * 3 > MAX_PICTURE_BYTES + 2) return 'a picture over 32 MiB';
  return undefined;
}

/** The bytes of a data URL; its text after the first comma is read as base64. */
export function pictureBytesOf(dataUrl: string): PictureBytes {
  const comma = dataUrl.indexOf(',');
  if (comma < 0) throw new Error('Invalid data URL');
  const header = dataUrl.slice(0, comma);
  const semicolon = header.indexOf(';');
  const type =
    header.startsWith('data:') && semicolon >= 0
      ? header.slice('data:'.length, semicolon)
      : UNKNOWN_TYPE;
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = fromBase64(dataUrl.slice(comma + 1));
  } catch {
    throw new Error('Invalid data URL');
  }
  return { type, bytes };
}

type Base64Codec = {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
};

/** The engine's own decoder where it has one (ten times faster on a picture of megabytes). */
function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as Base64Codec).fromBase64;
  if (native !== undefined) return native(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/** Base64 of the bytes, by the engine's own encoder where it has one. */
function toBase64(bytes: Uint8Array<ArrayBuffer>): string {
  const native = (bytes as unknown as { toBase64?: () => string }).toBase64;
  if (native !== undefined) return native.call(bytes);
  let binary = '';
  // In pieces: String.fromCharCode takes only so many arguments at once.
  for (let start = 0; start < bytes.length; start += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  }
  return btoa(binary);
}

/** The data URL a full load of the library gives for these bytes. */
export function dataUrlOf(picture: PictureBytes): string {
  return `data:${picture.type};base64,${toBase64(picture.bytes)}`;
}
