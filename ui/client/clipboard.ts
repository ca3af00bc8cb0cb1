// The system clipboard as the web view offers it. Writes reach the desktop's clipboard; a
// pasted picture is read with the asynchronous clipboard API, because the paste event of this
// web view carries no picture data.

export const systemClipboard = {
  writeText(text: string): Promise<void> {
    if (typeof navigator === 'undefined' || navigator.clipboard === undefined) {
      return Promise.reject(new Error('No clipboard'));
    }
    return navigator.clipboard.writeText(text);
  },
};

/** The first picture on the clipboard, if it holds one; undefined when it cannot be read. */
export async function readClipboardPicture(): Promise<Blob | undefined> {
  try {
    const items = await navigator.clipboard.read();
    for (const item of items) {
      const type = item.types.find((candidate) => candidate.startsWith('image/'));
      if (type !== undefined) return await item.getType(type);
    }
  } catch {
    // Nothing readable: the paste brings no picture.
  }
  return undefined;
}
