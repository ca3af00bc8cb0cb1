// A picture too big to keep as it is, scaled down in the page until it fits, in its own format
// where the web view can write that format (else as PNG).
import type { ShrinkPicture } from '../library/LibraryEnvironment';

/** Tries at most this many smaller sizes before giving up. */
const ATTEMPTS = 6;

function encode(canvas: HTMLCanvasElement, type: string): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, type, 0.9));
}

export const shrinkPicture: ShrinkPicture = async (bytes, type, limit) => {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes], { type }));
  } catch {
    return undefined;
  }
  try {
    let scale = Math.sqrt(limit / bytes.length) * 0.9;
    for (let attempt = 0; attempt < ATTEMPTS; attempt++, scale *= 0.8) {
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(bitmap.width * scale));
      canvas.height = Math.max(1, Math.round(bitmap.height * scale));
      canvas.getContext('2d')?.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      const blob = await encode(canvas, type);
      if (blob !== null && blob.size <= limit) {
        return { bytes: new Uint8Array(await blob.arrayBuffer()), type: blob.type || type };
      }
    }
    return undefined;
  } finally {
    bitmap.close();
  }
};
