// Files for the user's Downloads folder, written by the host under the suggested name (never over
// a file that is already there), or offered as a download of the browser without the host.

import type { DownloadWritten } from '../library/LibraryEnvironment';
import { hostUrl } from '../storage/pictureUrls';

/** How long the blob stays readable: the browser reads it after the click has returned. */
const RELEASE_AFTER_MS = 60_000;

/**
 * Puts the file into Downloads. Where the host runs the page, the host writes it (putting in the
 * stored pictures its text names by placeholder) and the promise settles once the file is whole
 * in Downloads, with how many of those pictures were missing (their files gone), or fails with
 * the host's message: a file that could not be written is never reported as saved. A page
 * without the host offers it as a download of the browser.
 */
export async function downloadFile(file: {
  name: string;
  type: string;
  text?: string;
  bytes?: Uint8Array;
  pictures?: { token: string; slots: [string, string][] };
  dailyBackup?: true;
}): Promise<DownloadWritten> {
  if (!hostRunsPage()) {
    offerBlob(file);
    return { missingPictures: 0 };
  }
  const header = JSON.stringify({
    name: file.name,
    token: file.pictures?.token ?? '',
    pictures: file.pictures?.slots ?? [],
    ...(file.dailyBackup === true && { dailyBackup: true }),
  });
  const encoder = new TextEncoder();
  const head = encoder.encode(`${header}\n`);
  const content = file.bytes ?? encoder.encode(file.text ?? '');
  // Bytes, not a Blob: this web view's process ends on a Blob body sent to the host's scheme.
  const body = new Uint8Array(head.length + content.length);
  body.set(head);
  body.set(content, head.length);
  const response = await fetch(hostUrl('/downloads'), { method: 'POST', body });
  if (!response.ok) throw new Error((await response.text()) || 'the file could not be written');
  const answer: unknown = await response.json().catch(() => undefined);
  return downloadAnswer(answer);
}

/** What the host's answer says it wrote; a member it lacks or that is malformed counts as none. */
export function downloadAnswer(answer: unknown): DownloadWritten {
  const { missingPictures, trashedBackups, untrashedBackups, trashError } = (answer ?? {}) as {
    [member: string]: unknown;
  };
  const count = (value: unknown) =>
    typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0;
  const written: DownloadWritten = { missingPictures: count(missingPictures) };
  if (trashedBackups === undefined && untrashedBackups === undefined) return written;
  return {
    ...written,
    rotation: {
      trashed: count(trashedBackups),
      left: count(untrashedBackups),
      ...(typeof trashError === 'string' && { error: trashError }),
    },
  };
}

function hostRunsPage(): boolean {
  const bridge = (globalThis as { lumicrate?: { invoke?: unknown } }).lumicrate;
  return typeof bridge?.invoke === 'function';
}

function offerBlob(file: { name: string; type: string; text?: string; bytes?: Uint8Array }): void {
  const part: BlobPart = file.bytes !== undefined ? new Uint8Array(file.bytes) : (file.text ?? '');
  const url = URL.createObjectURL(new Blob([part], { type: file.type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = file.name;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);
}
