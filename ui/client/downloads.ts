// Files for the user's Downloads folder. The page offers them as an <a download> of a blob URL;
// the host sends every download into Downloads under the suggested name, never over a file that
// is already there.

/** How long the blob stays readable: the host reads it after the click has returned. */
const RELEASE_AFTER_MS = 60_000;

export function downloadFile(file: {
  name: string;
  type: string;
  text?: string;
  bytes?: Uint8Array;
}): void {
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
