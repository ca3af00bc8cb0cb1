// How the library reads and writes itself through the storage keys: the start-up load, saving
// the whole prompt list with its pictures, and a prompt's version history.

import type { StorageFallback } from '../client/StorageFacade';
import { historyKey, pictureKey } from '../client/keyRoute';
import { perRecord } from '../client/perRecord';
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
  type PromptMetadata,
  type StylePreset,
  type Template,
} from '../client/records';

/** What the library needs of the storage facade; tests pass an in-memory stand-in. */
export interface LibraryStorage {
  load<T>(key: string, fallback: T): Promise<T>;
  save(key: string, value: unknown): Promise<void>;
  remove(key: string): Promise<void>;
  /** Set when the storage answers from the legacy store (the page runs without the host). */
  readonly fallback?: StorageFallback | undefined;
  /** The storage service's message while it refuses every call after failing; else undefined. */
  readonly failure?: string | undefined;
  /** After a failure: lets the next call try the storage service again. */
  retry?(): void;
}

const PROMPTS_KEY = 'qb-prompts-meta';
export const FOLDERS_KEY = 'qb-folders';
export const TEMPLATES_KEY = 'qb-templates';
export const STYLES_KEY = 'qb-styles';
export const SORT_KEY = 'qb-sort';
export const LAST_BACKUP_KEY = 'qb-last-backup';

/** At most this many earlier versions of a prompt are kept, newest first. */
const HISTORY_LIMIT = 10;

const VIDEO_PICTURES: readonly PictureKind[] = ['startFrame', 'endFrame', 'referenceImage'];
const IMAGE_PICTURES: readonly PictureKind[] = ['image'];

/** The stored lists and the sort order, the prompts still without their pictures. */
export interface StoredLists {
  prompts: PromptMetadata[];
  /** Undefined when no folder list (or an empty one) is stored. */
  folders: Folder[] | undefined;
  templates: Template[];
  stylePresets: StylePreset[];
  /** As stored: an order this version does not know is kept. */
  sortBy: string;
}

/**
 * Reads the five keys of the library at once; the facade serves them from one load. Every record
 * is restored to its types, whatever wrote it, and one that cannot be a record is left out.
 */
export async function loadLists(storage: LibraryStorage): Promise<StoredLists> {
  const [folders, prompts, sortBy, templates, stylePresets] = await Promise.all([
    storage.load<unknown>(FOLDERS_KEY, undefined),
    storage.load<unknown>(PROMPTS_KEY, []),
    storage.load<unknown>(SORT_KEY, 'newest'),
    storage.load<unknown>(TEMPLATES_KEY, []),
    storage.load<unknown>(STYLES_KEY, []),
  ]);
  const folderList = restoreList(folders, restoreFolder);
  return {
    prompts: restoreList(prompts, restorePrompt),
    // An empty list is no list: the window would lose All Prompts and Favorites.
    folders: folderList.length > 0 ? folderList : undefined,
    templates: restoreList(templates, restoreTemplate),
    stylePresets: restoreList(stylePresets, restoreStylePreset),
    sortBy: typeof sortBy === 'string' ? sortBy : 'newest',
  };
}

/**
 * Reads every prompt's pictures at once: a video prompt only its three frames, an image prompt
 * only its image, whatever else is stored. The prompts keep their order.
 */
export async function loadPictures(
  storage: LibraryStorage,
  metadata: readonly PromptMetadata[],
): Promise<Prompt[]> {
  // One wait for all the reads: a start reads a key or more for each of tens of thousands of
  // prompts, and a wait per prompt cost as much as its reads.
  const kindsOf = (record: PromptMetadata) => (isVideo(record) ? VIDEO_PICTURES : IMAGE_PICTURES);
  const pictures = await Promise.all(
    metadata.flatMap((record) =>
      kindsOf(record).map((kind) => storage.load<unknown>(pictureKey(kind, record.id), null)),
    ),
  );
  let next = 0;
  return metadata.map((record): Prompt => {
    const prompt: Prompt = { ...record };
    for (const kind of kindsOf(record)) {
      const picture = pictures[next++];
      prompt[kind] = typeof picture === 'string' ? picture : null;
    }
    return prompt;
  });
}

/**
 * A prompt's stored record, made once per prompt object, so that an unchanged prompt hands the
 * same record to every save and storage can tell it unchanged without comparing it.
 */
const metadataOf = perRecord(promptMetadata);

/** Whether two versions of a prompt use the same picture keys with the same pictures. */
function samePictures(before: Prompt, after: Prompt): boolean {
  return (
    isVideo(before) === isVideo(after) &&
    PICTURE_KINDS.every((kind) => (before[kind] ?? null) === (after[kind] ?? null))
  );
}

/**
 * Stores the whole prompt list: the metadata first, then prompt by prompt its pictures
 * (`savePictures`). `stored` is the list as
 * storage holds it (after the last load or whole save), when known: a prompt whose pictures are
 * as stored there is passed over, so that a change to one prompt costs the calls of that prompt.
 */
export async function saveAllPrompts(
  storage: LibraryStorage,
  prompts: readonly Prompt[],
  stored?: ReadonlyMap<string, Prompt>,
): Promise<void> {
  await savePromptList(storage, prompts);
  for (const prompt of prompts) {
    const before = stored?.get(prompt.id);
    if (before !== undefined && samePictures(before, prompt)) continue;
    await savePictures(storage, prompt);
  }
}

/** Stores the list of prompts, without their pictures. */
export function savePromptList(storage: LibraryStorage, prompts: readonly Prompt[]): Promise<void> {
  return storage.save(PROMPTS_KEY, prompts.map(metadataOf));
}

/**
 * Stores each picture key the prompt's type uses (saved when set, removed when not), then removes
 * the keys of the other type, so a prompt that changed type leaves no picture behind.
 */
export async function savePictures(storage: LibraryStorage, prompt: Prompt): Promise<void> {
  const [used, unused] = isVideo(prompt)
    ? [VIDEO_PICTURES, IMAGE_PICTURES]
    : [IMAGE_PICTURES, VIDEO_PICTURES];
  for (const kind of used) {
    const picture = prompt[kind];
    const key = pictureKey(kind, prompt.id);
    if (picture) await storage.save(key, picture);
    else await storage.remove(key);
  }
  for (const kind of unused) await storage.remove(pictureKey(kind, prompt.id));
}

/** Stores the list without the deleted prompt, then drops its pictures and its history. */
export async function saveAfterDeletion(
  storage: LibraryStorage,
  prompts: readonly Prompt[],
  deletedId: string,
): Promise<void> {
  await storage.save(PROMPTS_KEY, prompts.map(promptMetadata));
  for (const kind of PICTURE_KINDS) await storage.remove(pictureKey(kind, deletedId));
  await storage.remove(historyKey(deletedId));
}

export async function loadHistory(
  storage: LibraryStorage,
  promptId: string,
): Promise<HistoryEntry[]> {
  return restoreList(await storage.load<unknown>(historyKey(promptId), []), restoreHistoryEntry);
}

/** Puts the version about to be replaced at the front of the prompt's history. */
export async function recordHistory(
  storage: LibraryStorage,
  version: Prompt,
  now: () => number,
): Promise<void> {
  const entries = await loadHistory(storage, version.id);
  const entry: HistoryEntry = { ...version, savedAt: timestamp(now) };
  await storage.save(historyKey(version.id), [entry, ...entries].slice(0, HISTORY_LIMIT));
}
