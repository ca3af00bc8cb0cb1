// Files for the user's Downloads folder. The page offers them as an <a download> of a blob URL;
// the host sends every download into Downloads under the suggested name, never over a file that
// is already there.

import { hostUrl } from './LibrarySource';

/** How long the blob stays readable: the host reads it after the click has returned. */
const RELEASE_AFTER_MS = 60_000;

/**
 * Offers the file for Downloads. A text whose stored pictures stand as placeholders goes to the
 * host, which writes it with the pictures put in from their files; the promise settles once the
 * file is whole in Downloads, or with the host's message.
 */
export async function downloadFile(file: {
  name: string;
  type: string;
  text?: string;
  bytes?: Uint8Array;
  pictures?: { token: string; slots: [string, string][] };
}): Promise<void> {
  if (file.pictures !== undefined) {
    const { token, slots } = file.pictures;
    const header = JSON.stringify({ name: file.name, token, pictures: slots });
    const response = await fetch(hostUrl('/downloads'), {
      method: 'POST',
      body: `${header}\n${file.text ?? ''}`,
    });
    if (!response.ok) throw new Error((await response.text()) || 'the file could not be written');
    return;
  }
  offerBlob(file);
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
