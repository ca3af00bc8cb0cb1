// The host's picture URLs: in the library index every stored picture is the URL of its file, which
// the page shows by that URL and sends back to the host (as a placeholder in a file to write) only
// by reference. A library of gigabytes of pictures starts as a few hundred kilobytes of text, and
// the pictures load as the grid shows them.
import { PICTURE_KINDS } from '../model/records';

/** The path every picture URL of the index starts with (a route of the host's origin). */
const PICTURE_URL_PATH = '/pictures?';

/** How a picture URL of the index ends when the picture's file is gone. */
const MISSING_MARK = '&missing=1';

/** The host's origin, which serves its routes. */
const HOST_ORIGIN = 'app://localhost';

/**
 * The full URL of one of the host's routes. The embedded page is on the host's origin already;
 * a development build's page comes from the development server and reaches the host from there.
 */
export function hostUrl(path: string): string {
  return HOST_ORIGIN + path;
}

/** What an <img> shows for a picture value: a stored picture by its host URL, a data URL as is. */
export function pictureSource(value: string): string {
  return isPictureUrl(value) ? hostUrl(value) : value;
}

/** Whether the value is a picture URL of the index (not a data URL the page holds itself). */
export function isPictureUrl(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(PICTURE_URL_PATH);
}

/**
 * Whether the value is the URL of a stored picture whose file was gone when the library was read
 * (a disk error, a restore by hand, a sync tool): the prompt shows "No image" for it, and saving
 * the prompt from the editor stores it without that picture.
 */
export function isMissingPicture(value: unknown): boolean {
  // The host puts the mark last, after values it percent-encodes (no "&" of theirs is left), so
  // the end of the text tells without parsing it: cards, statistics and the start ask this of
  // every picture.
  return isPictureUrl(value) && value.endsWith(MISSING_MARK);
}

/** The prompt, kind and stored media type a picture URL names. */
export function pictureUrlParts(url: string): { id: string; kind: string; type: string } {
  const params = new URLSearchParams(url.slice(PICTURE_URL_PATH.length));
  return {
    id: params.get('id') ?? '',
    kind: params.get('kind') ?? '',
    type: params.get('type') ?? '',
  };
}

/**
 * The records with every picture URL replaced by a placeholder naming its slot, and the slots:
 * what the host needs to write a file with the pictures put in from their files. The token is
 * random per file, so no text of a record can pass for a placeholder.
 */
export function picturePlaceholders<T extends object>(
  records: readonly T[],
  token: string,
): { records: T[]; slots: [promptId: string, kind: string][] } {
  const slots: [string, string][] = [];
  const replaced = records.map((record) => {
    let copy: Record<string, unknown> | undefined;
    for (const kind of PICTURE_KINDS) {
      const value = (record as Record<string, unknown>)[kind];
      if (!isPictureUrl(value)) continue;
      const { id } = pictureUrlParts(value);
      copy ??= { ...(record as Record<string, unknown>) };
      copy[kind] = `\u0000${token}:${slots.length}`;
      slots.push([id, kind]);
    }
    return (copy ?? record) as T;
  });
  return { records: replaced, slots };
}

/** A token no text can guess: 128 random bits in hex. */
export function randomToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
