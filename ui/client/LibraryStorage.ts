// What the library needs of storage, by name. Two implementations: the storage service of the
// host (HostStorage), and the browser's own store where the page runs without the host
// (BrowserStorage). The controller holds the only live copy of the library; storage is told each
// change and holds nothing for the page.
import type { HistoryEntry, PictureKind, PromptMetadata } from './records';

/** Why the page stores in the browser: it runs without the host. */
export interface StorageFallback {
  readonly cause: 'no-host';
}

/**
 * The library as stored, records as they are (the controller restores them). Each prompt carries
 * its pictures: a picture URL of the host, or a data URL in the browser's store.
 */
export interface StoredLibrary {
  prompts: unknown;
  /** Undefined when no folder list is stored. */
  folders: unknown;
  templates: unknown;
  stylePresets: unknown;
  sortBy: unknown;
  lastBackup: unknown;
  /** The fields chosen by hand for node graphs, by graph fingerprint. */
  graphChoices: unknown;
}

/** A picture's bytes and their media type, as a picture is sent to storage. */
export interface PictureBytes {
  type: string;
  bytes: Uint8Array<ArrayBuffer>;
}

export type PreferenceName = 'sortBy' | 'lastBackup' | 'graphChoices';

/** Where prompts new to the list go. */
export type NewPromptsAt = 'start' | 'end';

/** One picture of a prompt to store. */
export interface PictureToStore {
  promptId: string;
  kind: PictureKind;
  picture: PictureBytes;
}

export interface LibraryStorage {
  /** The whole library, pictures by reference where storage can give them so. */
  loadLibrary(): Promise<StoredLibrary>;
  /** Replaces the prompt list (each prompt without its pictures). */
  savePrompts(prompts: readonly PromptMetadata[]): Promise<void>;
  /**
   * Stores these prompts (without their pictures) in place, all of them or none: a stored prompt
   * keeps its place in the list, a new one joins it at the start or the end, in the given order.
   */
  putPrompts(prompts: readonly PromptMetadata[], at: NewPromptsAt): Promise<void>;
  saveFolders(folders: readonly unknown[]): Promise<void>;
  saveTemplates(templates: readonly unknown[]): Promise<void>;
  saveStylePresets(stylePresets: readonly unknown[]): Promise<void>;
  savePreference(name: PreferenceName, value: unknown): Promise<void>;
  /**
   * Stores pictures of prompts, all of them or none; resolves to the values that now stand for
   * them, in order.
   */
  savePictures(pictures: readonly PictureToStore[]): Promise<string[]>;
  removePicture(promptId: string, kind: PictureKind): Promise<void>;
  /**
   * The bytes of a picture value this storage gave (to store it again under another prompt);
   * undefined when storage no longer holds that picture (its file is gone).
   */
  readPicture(value: string): Promise<PictureBytes | undefined>;
  /** Takes the prompts out of the list, with their pictures and their histories. */
  deletePrompts(promptIds: readonly string[]): Promise<void>;
  /** One prompt's earlier versions, newest first, each with its pictures as data URLs. */
  readHistory(promptId: string): Promise<unknown[]>;
  /** Puts an earlier version at the front of the prompt's history, which keeps the newest ten. */
  addHistoryEntry(promptId: string, entry: HistoryEntry): Promise<void>;
  /** Replaces the prompt's whole history. */
  replaceHistory(promptId: string, entries: readonly HistoryEntry[]): Promise<void>;
  /** Set when the page stores in the browser because it runs without the host. */
  readonly fallback?: StorageFallback | undefined;
  /** The storage service's message while it refuses every call after failing; else undefined. */
  readonly failure?: string | undefined;
  /** After a failure: lets the next call try the storage service again. */
  retry?(): void;
}
