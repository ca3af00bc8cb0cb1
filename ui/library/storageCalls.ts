// What the library asks of storage: the start-up load, the pictures of a change batch, and a
// prompt's version history. The controller's state is the only copy of the
// library in the page; storage is told what changed and nothing else.

import { restoreGraphChoices, type GraphChoices } from '../formats/graphFields';
import { isPictureUrl, pictureUrlParts } from '../storage/pictureUrls';
import type { LibraryStorage, PictureChange, StoredPictureValues } from '../storage/LibraryStorage';
import { pictureBytesOf } from '../storage/pictureBytes';
import {
  isDataUrlPicture,
  restoreFolder,
  restoreHistoryEntry,
  restoreList,
  restorePrompt,
  restoreStylePreset,
  restoreTemplate,
} from '../model/restore';
import {
  isVideo,
  PICTURE_KINDS,
  promptMetadata,
  type Folder,
  type HistoryEntry,
  type PictureKind,
  type Prompt,
  type StylePreset,
  type Template,
} from '../model/records';
import type { DeepReadonly } from '../model/deepReadonly';
import { perRecord } from '../model/perRecord';
import { restoreTheme, type ThemeChoice } from '../model/theme';

const VIDEO_PICTURES: readonly PictureKind[] = ['startFrame', 'endFrame', 'referenceImage'];
const IMAGE_PICTURES: readonly PictureKind[] = ['image'];

/** The picture kinds a prompt of its type shows and stores. */
function picturesOf(prompt: Pick<Prompt, 'type'>): readonly PictureKind[] {
  return isVideo(prompt) ? VIDEO_PICTURES : IMAGE_PICTURES;
}

/** The library as the start-up load gives it. */
export interface LoadedLibrary {
  prompts: DeepReadonly<Prompt>[];
  /** Undefined when no folder list (or an empty one) is stored. */
  folders: Folder[] | undefined;
  templates: Template[];
  stylePresets: StylePreset[];
  /** As stored: an order this version does not know is kept. */
  sortBy: string;
  lastBackup: unknown;
  graphChoices: GraphChoices;
  theme: ThemeChoice;
  /** The ids of the prompts with at least one earlier version kept. */
  promptsWithHistory: ReadonlySet<string>;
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
    theme: restoreTheme(stored.theme),
    promptsWithHistory: new Set(
      Array.isArray(stored.historyIds)
        ? stored.historyIds.filter((id): id is string => typeof id === 'string')
        : [],
    ),
  };
}

/**
 * A stored prompt restored to its types, with the pictures of its type as storage gave them (a
 * picture URL of the host is no data URL, which a record's own picture fields must be).
 */
function withStoredPictures(value: unknown): DeepReadonly<Prompt> | undefined {
  const prompt = restorePrompt(value);
  return prompt === undefined ? undefined : asLoaded(prompt, value as Record<string, unknown>);
}

/**
 * The prompt as a load gives it back: the pictures of its type only, taken from `pictures`, each
 * null when there is none. A picture is a picture URL of the host or a data URL, as an import
 * reads it; any other value is none.
 */
export function asLoaded(
  prompt: DeepReadonly<Prompt>,
  pictures: Readonly<Record<string, unknown>> = prompt,
): DeepReadonly<Prompt> {
  const shown: StoredPictures = {};
  for (const kind of picturesOf(prompt)) {
    const picture = pictures[kind];
    shown[kind] = isPictureUrl(picture) || isDataUrlPicture(picture) ? picture : null;
  }
  return { ...promptMetadata(prompt), ...shown };
}

/**
 * A prompt's stored record, made once per prompt object, so that an unchanged prompt hands the
 * same record to every save.
 */
export const metadataOf = perRecord(promptMetadata);

/**
 * The values that now stand for pictures just stored, by kind; null where the picture copied
 * from another prompt was no longer there, so the prompt has none.
 */
export type StoredPictures = Partial<Record<PictureKind, string | null>>;

/** A prompt whose pictures are to be stored, with the prompt as storage holds it. */
export interface PicturesToStore {
  prompt: DeepReadonly<Prompt>;
  /** Just the id for a prompt storage does not hold. */
  before: DeepReadonly<Prompt>;
}

/**
 * The picture changes that store the prompts' pictures where they differ from what storage
 * holds: a new picture's bytes, a copy of another prompt's stored picture (a duplicate's, copied
 * by storage itself), a removal, and the removal of the other type's pictures. A picture stored
 * under this very prompt and kind is not sent again; storage copies a stored picture whose file
 * is gone as none.
 */
export function pictureChangesOf(prompts: readonly PicturesToStore[]): PictureChange[] {
  const changes: PictureChange[] = [];
  for (const { prompt, before } of prompts) {
    const promptId = prompt.id;
    const used = picturesOf(prompt);
    for (const kind of PICTURE_KINDS) {
      const value = used.includes(kind) ? prompt[kind] : null;
      const was = before[kind] ?? null;
      if ((value ?? null) === was && picturesOf(before).includes(kind)) continue;
      if (!value) {
        if (was !== null) changes.push({ promptId, kind, remove: true });
        continue;
      }
      if (!isPictureUrl(value)) changes.push({ promptId, kind, picture: pictureBytesOf(value) });
      else {
        const { id, kind: storedKind } = pictureUrlParts(value);
        if (id !== promptId || storedKind !== kind) changes.push({ promptId, kind, copyOf: value });
      }
    }
  }
  return changes;
}

/**
 * What now stands for each picture the changes stored, by prompt id: storage's answer for a new
 * picture or a copy, null for a copy of a picture no longer there.
 */
export function storedPicturesOf(
  changes: readonly PictureChange[],
  values: StoredPictureValues,
): Map<string, StoredPictures> {
  const stored = new Map<string, StoredPictures>();
  changes.forEach((change, index) => {
    if ('remove' in change) return;
    stored.set(change.promptId, {
      ...stored.get(change.promptId),
      [change.kind]: values[index] ?? null,
    });
  });
  return stored;
}

export async function loadHistory(
  storage: LibraryStorage,
  promptId: string,
): Promise<HistoryEntry[]> {
  return restoreList(await storage.readHistory(promptId), restoreHistoryEntry);
}
