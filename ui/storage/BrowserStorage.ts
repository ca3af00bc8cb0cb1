// The library in the browser's own store, under the keys of the first version: where the page
// runs without the host (a plain browser during development). Pictures are kept as data URLs.
import {
  FOLDERS_KEY,
  LAST_BACKUP_KEY,
  PROMPTS_KEY,
  SORT_KEY,
  STYLES_KEY,
  TEMPLATES_KEY,
  HISTORY_KEY_PREFIX,
  historyKey,
  pictureKey,
} from './legacyKeys';
import type { LegacyStore } from './legacyStore';
import type {
  ChangeBatch,
  LibraryStorage,
  PictureBytes,
  PreferenceName,
  StorageFallback,
  StoredLibrary,
  StoredPictureValues,
} from './LibraryStorage';
import { dataUrlOf, pictureBytesOf } from './pictureBytes';
import { readLegacyValues, withPictures } from './readLegacyLibrary';
import type { DeepReadonly } from '../model/deepReadonly';
import { PICTURE_KINDS, type PromptMetadata } from '../model/records';

/** At most this many earlier versions of a prompt are kept, newest first. */
const HISTORY_LIMIT = 10;

/** Kept beside the first version's keys, which never had them. */
const GRAPH_CHOICES_KEY = 'lumicrate-graph-choices';
const THEME_KEY = 'lumicrate-theme';

const PREFERENCE_KEYS: Readonly<Record<PreferenceName, string>> = {
  sortBy: SORT_KEY,
  lastBackup: LAST_BACKUP_KEY,
  graphChoices: GRAPH_CHOICES_KEY,
  theme: THEME_KEY,
};

/** A stored record's id, when it has one. */
function idOf(record: unknown): string | undefined {
  const id = (record as { id?: unknown } | null)?.id;
  return typeof id === 'string' ? id : undefined;
}

export class BrowserStorage implements LibraryStorage {
  constructor(
    private readonly store: LegacyStore,
    public fallback?: StorageFallback,
  ) {}

  /**
   * Applies the batch in one IndexedDB transaction: the histories first, then the pictures (each
   * stored as its data URL), the prompt list, and the prompts taken out with what they held.
   */
  async applyChanges(batch: ChangeBatch): Promise<StoredPictureValues> {
    const pictures = batch.pictures ?? [];
    const values = pictures.map((change) =>
      'picture' in change ? dataUrlOf(change.picture) : 'copyOf' in change ? change.copyOf : null,
    );
    const history = batch.history ?? [];
    const touchesList =
      batch.list !== undefined ||
      [batch.atStart, batch.atEnd, batch.remove].some((part) => (part?.length ?? 0) > 0);
    const keys = [
      ...(touchesList ? [PROMPTS_KEY] : []),
      ...history.map(({ promptId }) => historyKey(promptId)),
    ];
    await this.store.update(keys, (read) => {
      const writes = new Map<string, unknown>();
      const value = (key: string) => (writes.has(key) ? writes.get(key) : read.get(key));
      for (const { promptId, entry } of history) {
        const key = historyKey(promptId);
        writes.set(key, [entry, ...listOr(value(key))].slice(0, HISTORY_LIMIT));
      }
      pictures.forEach(({ promptId, kind }, index) => {
        writes.set(pictureKey(kind, promptId), values[index] ?? undefined);
      });
      if (touchesList) {
        let list: unknown[] =
          batch.list !== undefined ? [...batch.list] : listOr(value(PROMPTS_KEY));
        if (batch.atStart !== undefined) list = putInPlace(list, batch.atStart, 'start');
        if (batch.atEnd !== undefined) list = putInPlace(list, batch.atEnd, 'end');
        const gone = new Set(batch.remove);
        if (gone.size > 0) {
          list = list.filter((record) => !gone.has(idOf(record) ?? ''));
          for (const promptId of gone) {
            for (const kind of PICTURE_KINDS) writes.set(pictureKey(kind, promptId), undefined);
            writes.set(historyKey(promptId), undefined);
          }
        }
        writes.set(PROMPTS_KEY, list);
      }
      // A key written as undefined is one to delete.
      const entries = [...writes];
      return {
        put: new Map(entries.filter(([, stored]) => stored !== undefined)),
        delete: entries.filter(([, stored]) => stored === undefined).map(([key]) => key),
      };
    });
    return values;
  }

  async loadLibrary(): Promise<StoredLibrary> {
    const { folders, prompts, sortBy, templates, stylePresets, lastBackup } =
      await readLegacyValues(this.store);
    return {
      // Every prompt's pictures read at once: a wait per prompt would cost as much as its reads.
      prompts: Array.isArray(prompts)
        ? await Promise.all(prompts.map((record) => withPictures(this.store, record)))
        : [],
      folders,
      templates,
      stylePresets,
      sortBy,
      lastBackup,
      graphChoices: await this.store.get<unknown>(GRAPH_CHOICES_KEY, undefined),
      theme: await this.store.get<unknown>(THEME_KEY, undefined),
      // Histories are written only with an entry and deleted with their prompt, so a key stands
      // for a history.
      historyIds: (await this.store.keysStartingWith(HISTORY_KEY_PREFIX)).map((key) =>
        key.slice(HISTORY_KEY_PREFIX.length),
      ),
    };
  }

  saveFolders(folders: readonly unknown[]): Promise<void> {
    return this.store.put(FOLDERS_KEY, folders);
  }

  saveTemplates(templates: readonly unknown[]): Promise<void> {
    return this.store.put(TEMPLATES_KEY, templates);
  }

  saveStylePresets(stylePresets: readonly unknown[]): Promise<void> {
    return this.store.put(STYLES_KEY, stylePresets);
  }

  savePreference(name: PreferenceName, value: unknown): Promise<void> {
    return this.store.put(PREFERENCE_KEYS[name], value);
  }

  async readPicture(value: string): Promise<PictureBytes | undefined> {
    return pictureBytesOf(value);
  }

  async readHistory(promptId: string): Promise<unknown[]> {
    const history = await this.store.get<unknown>(historyKey(promptId), []);
    return Array.isArray(history) ? history : [];
  }
}

/** Puts the records into the list: each in place of the stored one of its id, else at `at`. */
function putInPlace(
  list: readonly unknown[],
  records: readonly DeepReadonly<PromptMetadata>[],
  at: 'start' | 'end',
): unknown[] {
  const byId = new Map(records.map((record) => [record.id, record]));
  const kept = list.map((record) => {
    const id = idOf(record);
    const replaced = id === undefined ? undefined : byId.get(id);
    if (replaced === undefined) return record;
    byId.delete(id as string);
    return replaced;
  });
  const added = [...byId.values()];
  return at === 'start' ? [...added, ...kept] : [...kept, ...added];
}

function listOr(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}
