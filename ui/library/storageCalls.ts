// What the library asks of storage: the start-up load, storing the prompt list and the pictures
// that changed, and a prompt's version history. The controller's state is the only copy of the
// library in the page; storage is told what changed and nothing else.

import { restoreGraphChoices, type GraphChoices } from '../formats/graphFields';
import { isMissingPicture, isPictureUrl, pictureUrlParts } from '../client/LibrarySource';
import type { LibraryStorage, PictureBytes, PictureToStore } from '../client/LibraryStorage';
import { pictureBytesOf } from '../client/pictureBytes';
import {
  restoreFolder,
  restoreHistoryEntry,
  restoreList,
  restorePrompt,
  restoreStylePreset,
  restoreTemplate,
} from '../client/restore';
import {
  isVideo,
  PICTURE_KINDS,
  promptMetadata,
  timestamp,
  type Folder,
  type HistoryEntry,
  type PictureKind,
  type Prompt,
  type StylePreset,
  type Template,
} from '../client/records';
import { perRecord } from '../client/perRecord';
import type { PromptChanges } from './storedPrompts';

const VIDEO_PICTURES: readonly PictureKind[] = ['startFrame', 'endFrame', 'referenceImage'];
const IMAGE_PICTURES: readonly PictureKind[] = ['image'];

/** The picture kinds a prompt of its type shows and stores. */
function picturesOf(prompt: Pick<Prompt, 'type'>): readonly PictureKind[] {
  return isVideo(prompt) ? VIDEO_PICTURES : IMAGE_PICTURES;
}

/** The library as the start-up load gives it. */
export interface LoadedLibrary {
  prompts: Prompt[];
  /** Undefined when no folder list (or an empty one) is stored. */
  folders: Folder[] | undefined;
  templates: Template[];
  stylePresets: StylePreset[];
  /** As stored: an order this version does not know is kept. */
  sortBy: string;
  lastBackup: unknown;
  graphChoices: GraphChoices;
}

/**
 * Reads the library. Every record is restored to its types, whatever wrote it, and one that
 * cannot be a record is left out. A prompt carries the pictures of its type only (a video its
 * three frames, an image prompt its image), each null when none is stored.
 */
export async function loadLibrary(storage: LibraryStorage): Promise<LoadedLibrary> {
  const stored = await storage.loadLibrary();
  const folders = restoreList(stored.folders, restoreFolder);
  return {
    prompts: restoreList(stored.prompts, withStoredPictures),
    // An empty list is no list: the window would lose All Prompts and Favorites.
    folders: folders.length > 0 ? folders : undefined,
    templates: restoreList(stored.templates, restoreTemplate),
    stylePresets: restoreList(stored.stylePresets, restoreStylePreset),
    sortBy: typeof stored.sortBy === 'string' ? stored.sortBy : 'newest',
    lastBackup: stored.lastBackup,
    graphChoices: restoreGraphChoices(stored.graphChoices),
  };
}

/**
 * A stored prompt restored to its types, with the pictures of its type as storage gave them (a
 * picture URL of the host is no data URL, which a record's own picture fields must be).
 */
function withStoredPictures(value: unknown): Prompt | undefined {
  const prompt = restorePrompt(value);
  return prompt === undefined ? undefined : asLoaded(prompt, value as Record<string, unknown>);
}

/**
 * The prompt as a load gives it back: the pictures of its type only, taken from `pictures`, each
 * null when there is none.
 */
export function asLoaded(prompt: Prompt, pictures: Record<string, unknown> = prompt): Prompt {
  const shown: Prompt = promptMetadata(prompt);
  for (const kind of picturesOf(prompt)) {
    const picture = pictures[kind];
    shown[kind] = typeof picture === 'string' && picture !== '' ? picture : null;
  }
  return shown;
}

/**
 * A prompt's stored record, made once per prompt object, so that an unchanged prompt hands the
 * same record to every save.
 */
const metadataOf = perRecord(promptMetadata);

/** Stores the list of prompts, without their pictures. */
export function savePromptList(storage: LibraryStorage, prompts: readonly Prompt[]): Promise<void> {
  return storage.savePrompts(prompts.map(metadataOf));
}

/**
 * Stores the changes to the prompt list, without pictures: the prompts that left it, then the
 * new and changed records, each in one call.
 */
export async function storePromptChanges(
  storage: LibraryStorage,
  { atStart, changed, atEnd, removed }: PromptChanges,
): Promise<void> {
  if (removed.length > 0) await storage.deletePrompts(removed);
  const inPlace = [...atStart, ...changed.map(({ prompt }) => prompt)];
  if (inPlace.length > 0) await storage.putPrompts(inPlace.map(metadataOf), 'start');
  if (atEnd.length > 0) await storage.putPrompts(atEnd.map(metadataOf), 'end');
}

/**
 * The values that now stand for pictures just stored, by kind; null where the picture copied
 * from another prompt was no longer there, so the prompt has none.
 */
export type StoredPictures = Partial<Record<PictureKind, string | null>>;

/** A prompt whose pictures are to be stored, with the prompt as storage holds it, when known. */
export interface PicturesToStore {
  prompt: Prompt;
  /** Without it, every picture key of the prompt is written. */
  before?: Prompt;
}

/**
 * Stores the pictures of the prompts that differ from what storage holds: a new picture's bytes,
 * a removal, and the removal of the other type's pictures. A picture stored under this very
 * prompt and kind is not sent again; another prompt's stored picture whose file is gone is copied
 * as none. The new pictures go in one call (one transaction on the host). Resolves to the values
 * that now stand for the pictures stored, by prompt id.
 */
export async function storePictures(
  storage: LibraryStorage,
  prompts: readonly PicturesToStore[],
): Promise<Map<string, StoredPictures>> {
  const toStore: PictureToStore[] = [];
  const stored = new Map<string, StoredPictures>();
  for (const { prompt, before } of prompts) {
    const used = picturesOf(prompt);
    for (const kind of PICTURE_KINDS) {
      const value = used.includes(kind) ? prompt[kind] : null;
      const was = before === undefined ? undefined : (before[kind] ?? null);
      if (before !== undefined && (value ?? null) === was && picturesOf(before).includes(kind)) {
        continue;
      }
      if (!value) {
        if (was !== null) await storage.removePicture(prompt.id, kind);
        continue;
      }
      if (isPictureUrl(value)) {
        const { id, kind: storedKind } = pictureUrlParts(value);
        if (id === prompt.id && storedKind === kind) continue;
      }
      // A data URL the page holds, or another prompt's stored picture (a duplicate's).
      let picture: PictureBytes | undefined;
      if (!isPictureUrl(value)) picture = pictureBytesOf(value);
      else if (!isMissingPicture(value)) picture = await storage.readPicture(value);
      if (picture === undefined) {
        if (was !== null) await storage.removePicture(prompt.id, kind);
        stored.set(prompt.id, { ...stored.get(prompt.id), [kind]: null });
        continue;
      }
      toStore.push({ promptId: prompt.id, kind, picture });
    }
  }
  if (toStore.length === 0) return stored;
  const values = await storage.savePictures(toStore);
  toStore.forEach(({ promptId, kind }, index) => {
    const value = values[index];
    if (value === undefined) return;
    stored.set(promptId, { ...stored.get(promptId), [kind]: value });
  });
  return stored;
}

export async function loadHistory(
  storage: LibraryStorage,
  promptId: string,
): Promise<HistoryEntry[]> {
  return restoreList(await storage.readHistory(promptId), restoreHistoryEntry);
}

/** Puts the version about to be replaced at the front of the prompt's history. */
export function recordHistory(
  storage: LibraryStorage,
  version: Prompt,
  now: () => number,
): Promise<void> {
  return storage.addHistoryEntry(version.id, { ...version, savedAt: timestamp(now) });
}
