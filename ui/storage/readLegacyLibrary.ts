// Reads the whole library out of the legacy store in the shape import_legacy_indexeddb takes.
// Every read is started at once: the store opens a connection per read, and a library of a
// thousand prompts would otherwise wait on five thousand round trips one after another.
import {
  FOLDERS_KEY,
  LAST_BACKUP_KEY,
  PROMPTS_KEY,
  SORT_KEY,
  STYLES_KEY,
  TEMPLATES_KEY,
  historyKey,
  pictureKey,
} from './legacyKeys';
import type { LegacyStore } from './legacyStore';
import { isVideo, type PictureKind } from '../model/records';

export interface LegacyLibrary {
  prompts: Record<string, unknown>[];
  folders: unknown[];
  templates: unknown[];
  stylePresets: unknown[];
  preferences: { sortBy: unknown; lastBackup?: unknown };
  histories: Record<string, unknown[]>;
}

const VIDEO_PICTURES: readonly PictureKind[] = ['startFrame', 'endFrame', 'referenceImage'];
const IMAGE_PICTURES: readonly PictureKind[] = ['image'];

function listOrEmpty(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function recordOf(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
}

/**
 * A stored prompt with its pictures, as the first version kept them: a video prompt its three
 * frames, any other prompt its image, each null when not stored.
 */
export async function withPictures(
  store: LegacyStore,
  metadata: unknown,
): Promise<Record<string, unknown>> {
  const record = recordOf(metadata);
  const id = String(record.id);
  const kinds = isVideo({ type: typeof record.type === 'string' ? record.type : undefined })
    ? VIDEO_PICTURES
    : IMAGE_PICTURES;
  const pictures = await Promise.all(
    kinds.map(
      async (kind) => [kind, await store.get<unknown>(pictureKey(kind, id), null)] as const,
    ),
  );
  return { ...record, ...Object.fromEntries(pictures) };
}

/** The values of the first version's keys but the pictures and histories, as stored. */
export async function readLegacyValues(store: LegacyStore) {
  const [folders, prompts, sortBy, templates, stylePresets, lastBackup] = await Promise.all([
    store.get<unknown>(FOLDERS_KEY, undefined),
    store.get<unknown>(PROMPTS_KEY, []),
    store.get<unknown>(SORT_KEY, 'newest'),
    store.get<unknown>(TEMPLATES_KEY, []),
    store.get<unknown>(STYLES_KEY, []),
    store.get<unknown>(LAST_BACKUP_KEY, undefined),
  ]);
  return { folders, prompts, sortBy, templates, stylePresets, lastBackup };
}

/** Fails only when the stored prompt list is not a list, which the import could not take. */
export async function readLegacyLibrary(store: LegacyStore): Promise<LegacyLibrary> {
  const {
    folders,
    prompts: metadata,
    sortBy,
    templates,
    stylePresets,
    lastBackup,
  } = await readLegacyValues(store);
  if (!Array.isArray(metadata)) throw new TypeError('The stored prompt list is not a list');

  const ids = metadata.map((record) => String(recordOf(record).id));
  const [prompts, histories] = await Promise.all([
    Promise.all(metadata.map((record) => withPictures(store, record))),
    Promise.all(ids.map(async (id) => [id, await store.get<unknown>(historyKey(id), [])] as const)),
  ]);

  const preferences: LegacyLibrary['preferences'] = { sortBy };
  if (lastBackup !== null && lastBackup !== undefined && lastBackup !== '') {
    preferences.lastBackup = lastBackup;
  }
  return {
    prompts,
    folders: listOrEmpty(folders),
    templates: listOrEmpty(templates),
    stylePresets: listOrEmpty(stylePresets),
    preferences,
    // fromEntries defines own members, so an id such as "__proto__" stays an ordinary entry.
    histories: Object.fromEntries(
      histories.filter(
        (entry): entry is readonly [string, unknown[]] =>
          Array.isArray(entry[1]) && entry[1].length > 0,
      ),
    ),
  };
}
