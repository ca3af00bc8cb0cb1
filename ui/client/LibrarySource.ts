// Where a page run by the host reads the library from without its picture bytes: an index of
// the library in which every picture is the URL of its file, one prompt's history when it is
// wanted, and a picture's bytes only where they must travel (a copy under another prompt, a
// history entry, an export). A library of gigabytes of pictures starts as a few hundred
// kilobytes of text, and the pictures load as the grid shows them.
import { strFromU8 } from 'fflate';

import { PICTURE_KINDS } from './records';

/** The path every picture URL of the index starts with (a route of the host's origin). */
export const PICTURE_URL_PATH = '/pictures?';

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

export interface LibrarySource {
  /** The library as a full load gives it, but each picture a URL, and without histories. */
  index(): Promise<unknown>;
  /** One prompt's history entries, newest first. */
  history(promptId: string): Promise<unknown>;
  /** The bytes of a picture URL of the index. */
  picture(url: string): Promise<Uint8Array>;
}

/** Whether the value is a picture URL of the index (not a data URL the page holds itself). */
export function isPictureUrl(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(PICTURE_URL_PATH);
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
 * The URL of a picture stored just now. Its version is new and random, so no answer kept for an
 * earlier picture of the key (the picture route may be cached for good) can stand for it.
 */
export function storedPictureUrl(id: string, kind: string, type: string): string {
  const part = encodeURIComponent;
  return `${PICTURE_URL_PATH}id=${part(id)}&kind=${part(kind)}&type=${part(type)}&v=${randomToken()}`;
}

/** The data URL a full load gives for these bytes: the stored media type, then base64. */
export function pictureDataUrl(type: string, bytes: Uint8Array): string {
  return `data:${type};base64,${btoa(strFromU8(bytes, true))}`;
}

async function fetched(path: string): Promise<Response> {
  const url = hostUrl(path);
  const response = await fetch(url);
  // The host answers a failed read with its message as text.
  if (!response.ok) throw new Error((await response.text()) || `${url}: ${response.status}`);
  return response;
}

/** The host's routes for the library index, histories and pictures. */
export const hostLibrarySource: LibrarySource = {
  async index() {
    // Sent gzip-compressed: the page receives a scheme's answer in small pieces, and the
    // compressed index is a tenth of the text.
    const response = await fetched('/library');
    if (response.body === null) throw new Error('/library: no answer');
    const text = new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).text();
    return JSON.parse(await text);
  },
  async history(promptId) {
    return (await fetched(`/history?id=${encodeURIComponent(promptId)}`)).json();
  },
  async picture(url) {
    try {
      return new Uint8Array(await (await fetched(url)).arrayBuffer());
    } catch {
      throw new Error('a stored picture could not be read');
    }
  },
};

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
