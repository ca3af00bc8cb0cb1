// Every way of adding a picture in the editor ends here: a file becomes a data URL of its own
// media type, if it is a picture of at most 4 MiB.

import { readGenerationData } from '../../formats/generationData';
import { promptFieldsFromGeneration } from '../../formats/promptFields';
import type { ParameterFields } from '../../library/parametersFill';

/** The largest picture file the editor takes, in bytes. */
const PICTURE_LIMIT = 4 * 1024 * 1024;

export const TOO_LARGE_MESSAGE = 'Image must be under 4MB';

export type PictureRead =
  | { ok: true; dataUrl: string }
  /** Not a picture, or a file that could not be read: ignored without a word. */
  | { ok: false; reason: 'not-a-picture' | 'unreadable' }
  | { ok: false; reason: 'too-large' };

/** The size test is on the file, not on the longer encoded text. */
export async function readPicture(file: Blob | null | undefined): Promise<PictureRead> {
  if (!file || !file.type.startsWith('image/')) return { ok: false, reason: 'not-a-picture' };
  if (file.size > PICTURE_LIMIT) return { ok: false, reason: 'too-large' };
  try {
    return { ok: true, dataUrl: await dataUrlOf(file) };
  } catch {
    return { ok: false, reason: 'unreadable' };
  }
}

function dataUrlOf(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read'));
    reader.readAsDataURL(file);
  });
}

/**
 * The fields the generation data inside a picture gives, or undefined for a picture without any
 * (or a file that cannot be read again).
 */
export async function pictureParameters(file: Blob): Promise<ParameterFields | undefined> {
  const bytes = await file.arrayBuffer().catch(() => undefined);
  if (bytes === undefined) return undefined;
  const reading = readGenerationData(new Uint8Array(bytes));
  if (reading.kind !== 'generation') return undefined;
  return promptFieldsFromGeneration(reading.data, file instanceof File ? file.name : '');
}
