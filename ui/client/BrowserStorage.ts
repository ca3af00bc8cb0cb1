// The library in the browser's own store, under the keys of the first version: where the page
// runs without the host (a plain browser during development). Pictures are kept as data URLs.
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
import type {
  LibraryStorage,
  PictureBytes,
  PictureToStore,
  PreferenceName,
  StorageFallback,
  StoredLibrary,
} from './LibraryStorage';
import { dataUrlOf, pictureBytesOf } from './pictureBytes';
import { readLegacyValues, withPictures } from './readLegacyLibrary';
import { PICTURE_KINDS, type HistoryEntry, type PictureKind, type PromptMetadata } from './records';

/** At most this many earlier versions of a prompt are kept, newest first. */
const HISTORY_LIMIT = 10;

const PREFERENCE_KEYS: Readonly<Record<PreferenceName, string>> = {
  sortBy: SORT_KEY,
  lastBackup: LAST_BACKUP_KEY,
};

export class BrowserStorage implements LibraryStorage {
  constructor(
    private readonly store: LegacyStore,
    public fallback?: StorageFallback,
  ) {}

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
    };
  }

  savePrompts(prompts: readonly PromptMetadata[]): Promise<void> {
    return this.store.put(PROMPTS_KEY, prompts);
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

  async savePictures(pictures: readonly PictureToStore[]): Promise<string[]> {
    const stored: string[] = [];
    for (const { promptId, kind, picture } of pictures) {
      const dataUrl = dataUrlOf(picture);
      await this.store.put(pictureKey(kind, promptId), dataUrl);
      stored.push(dataUrl);
    }
    return stored;
  }

  removePicture(promptId: string, kind: PictureKind): Promise<void> {
    return this.store.delete(pictureKey(kind, promptId));
  }

  async readPicture(value: string): Promise<PictureBytes> {
    return pictureBytesOf(value);
  }

  async deletePrompt(promptId: string): Promise<void> {
    const prompts = await this.store.get<unknown>(PROMPTS_KEY, []);
    if (Array.isArray(prompts)) {
      await this.store.put(
        PROMPTS_KEY,
        prompts.filter((record) => (record as { id?: unknown } | null)?.id !== promptId),
      );
    }
    for (const kind of PICTURE_KINDS) await this.store.delete(pictureKey(kind, promptId));
    await this.store.delete(historyKey(promptId));
  }

  async readHistory(promptId: string): Promise<unknown[]> {
    const history = await this.store.get<unknown>(historyKey(promptId), []);
    return Array.isArray(history) ? history : [];
  }

  async addHistoryEntry(promptId: string, entry: HistoryEntry): Promise<void> {
    const history = await this.readHistory(promptId);
    await this.store.put(historyKey(promptId), [entry, ...history].slice(0, HISTORY_LIMIT));
  }

  replaceHistory(promptId: string, entries: readonly HistoryEntry[]): Promise<void> {
    return entries.length > 0
      ? this.store.put(historyKey(promptId), entries)
      : this.store.delete(historyKey(promptId));
  }
}
