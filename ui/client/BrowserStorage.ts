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
  NewPromptsAt,
  PreferenceName,
  StorageFallback,
  StoredLibrary,
} from './LibraryStorage';
import { dataUrlOf, pictureBytesOf } from './pictureBytes';
import { readLegacyValues, withPictures } from './readLegacyLibrary';
import { PICTURE_KINDS, type HistoryEntry, type PictureKind, type PromptMetadata } from './records';

/** At most this many earlier versions of a prompt are kept, newest first. */
const HISTORY_LIMIT = 10;

/** Kept beside the first version's keys, which never had it. */
const GRAPH_CHOICES_KEY = 'lumicrate-graph-choices';

const PREFERENCE_KEYS: Readonly<Record<PreferenceName, string>> = {
  sortBy: SORT_KEY,
  lastBackup: LAST_BACKUP_KEY,
  graphChoices: GRAPH_CHOICES_KEY,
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
    };
  }

  savePrompts(prompts: readonly PromptMetadata[]): Promise<void> {
    return this.store.put(PROMPTS_KEY, prompts);
  }

  async putPrompts(prompts: readonly PromptMetadata[], at: NewPromptsAt): Promise<void> {
    const stored = await this.storedPrompts();
    const byId = new Map(prompts.map((prompt) => [prompt.id, prompt]));
    const kept = stored.map((record) => {
      const id = idOf(record);
      const replaced = id === undefined ? undefined : byId.get(id);
      if (replaced === undefined) return record;
      byId.delete(id as string);
      return replaced;
    });
    const added = [...byId.values()];
    await this.store.put(PROMPTS_KEY, at === 'start' ? [...added, ...kept] : [...kept, ...added]);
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

  async readPicture(value: string): Promise<PictureBytes | undefined> {
    return pictureBytesOf(value);
  }

  async deletePrompts(promptIds: readonly string[]): Promise<void> {
    const gone = new Set(promptIds);
    const stored = await this.storedPrompts();
    await this.store.put(
      PROMPTS_KEY,
      stored.filter((record) => !gone.has(idOf(record) ?? '')),
    );
    for (const promptId of gone) {
      for (const kind of PICTURE_KINDS) await this.store.delete(pictureKey(kind, promptId));
      await this.store.delete(historyKey(promptId));
    }
  }

  /** The stored prompt records, as they are. */
  private async storedPrompts(): Promise<unknown[]> {
    const prompts = await this.store.get<unknown>(PROMPTS_KEY, []);
    return Array.isArray(prompts) ? prompts : [];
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
