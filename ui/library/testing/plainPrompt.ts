// A prompt as tests compare what storage holds with what the window shows.
import type { DeepReadonly } from '../../model/deepReadonly';
import { PICTURE_KINDS, promptMetadata, type Prompt } from '../../model/records';
import { dataUrlOf, pictureBytesOf } from '../../storage/pictureBytes';
import { isPictureUrl } from '../../storage/pictureUrls';
import type { LibraryStorage } from '../../storage/LibraryStorage';

/** A prompt as plain data: its record, and each picture as the data URL of its bytes. */
export async function plain(
  storage: LibraryStorage,
  prompt: DeepReadonly<Prompt>,
): Promise<Record<string, unknown>> {
  const record: Record<string, unknown> = { ...promptMetadata(prompt) };
  for (const kind of PICTURE_KINDS) {
    const value = prompt[kind];
    if (typeof value !== 'string') continue;
    const picture = isPictureUrl(value) ? await storage.readPicture(value) : pictureBytesOf(value);
    record[kind] = picture === undefined ? 'gone' : dataUrlOf(picture);
  }
  return record;
}
