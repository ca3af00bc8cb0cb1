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

export interface ClipboardContent {
  /** The first picture on the clipboard, if it holds one. */
  picture?: Blob;
  /** Whether the clipboard holds text as well. */
  hasText: boolean;
}

/** What the clipboard holds; nothing when it cannot be read. */
export async function readClipboard(): Promise<ClipboardContent> {
  const content: ClipboardContent = { hasText: false };
  try {
    for (const item of await navigator.clipboard.read()) {
      if (item.types.includes('text/plain')) content.hasText = true;
      const type = item.types.find((candidate) => candidate.startsWith('image/'));
      if (type !== undefined && content.picture === undefined) {
        content.picture = await item.getType(type);
      }
    }
  } catch {
    // Nothing readable: the paste brings no picture.
  }
  return content;
}
