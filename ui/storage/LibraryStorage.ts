// What the library needs of storage, by name. Two implementations: the storage service of the
// host (HostStorage), and the browser's own store where the page runs without the host
// (BrowserStorage). The controller holds the only live copy of the library; storage is told each
// change and holds nothing for the page.
import type { DeepReadonly } from '../model/deepReadonly';
import type { HistoryEntry, PictureKind, PromptMetadata } from '../model/records';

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
  /** The look chosen: "system", "light" or "dark". */
  theme: unknown;
  /**
   * The ids of the prompts that have at least one earlier version kept, which the search asks
   * about; the histories themselves are read one at a time, when the version history opens.
   */
  historyIds: unknown;
}

/** A picture's bytes and their media type, as a picture is sent to storage. */
export interface PictureBytes {
  type: string;
  bytes: Uint8Array<ArrayBuffer>;
}

export type PreferenceName = 'sortBy' | 'lastBackup' | 'graphChoices' | 'theme';

/** One picture of a prompt as a change batch stores it. */
export type PictureChange = { promptId: string; kind: PictureKind } & (
  | { picture: PictureBytes }
  /** A copy of the picture a value this storage gave stands for (a duplicate's). */
  | { copyOf: string }
  | { remove: true }
);

/** An earlier version of a prompt, to put at the front of its history. */
interface HistoryAddition {
  promptId: string;
  entry: DeepReadonly<HistoryEntry>;
}

/**
 * What one user action changes in the library: the prompts to put and to take out, their
 * pictures, and the version an edit replaced. Every member may be left out.
 */
export interface ChangeBatch {
  /** Replaces the stored prompt list, in this order: for an order the other members cannot say. */
  list?: readonly DeepReadonly<PromptMetadata>[];
  /** Stored in place; new prompts join the list at the start, in this order. */
  atStart?: readonly DeepReadonly<PromptMetadata>[];
  /** Stored in place; new prompts join the list at the end, in this order. */
  atEnd?: readonly DeepReadonly<PromptMetadata>[];
  /** Prompts taken out of the list, with their pictures and histories. */
  remove?: readonly string[];
  pictures?: readonly PictureChange[];
  /** Read before the batch's pictures replace the ones they name. */
  history?: readonly HistoryAddition[];
}

/**
 * For each picture change of a batch in order: the value that now stands for the picture, or
 * null where there is none (a removal, or a copy of a picture that is no longer there).
 */
export type StoredPictureValues = (string | null)[];

/**
 * Storage of the library. Batches and the other writes apply in the order they are called, each
 * whole or not at all: a failed call leaves storage exactly as it was before it, so the caller
 * knows what storage holds either way. Reads see every write called before them.
 */
export interface LibraryStorage {
  /** The whole library, pictures by reference where storage can give them so. */
  loadLibrary(): Promise<StoredLibrary>;
  /** Applies one action's changes in one transaction. */
  applyChanges(batch: ChangeBatch): Promise<StoredPictureValues>;
  saveFolders(folders: readonly unknown[]): Promise<void>;
  saveTemplates(templates: readonly unknown[]): Promise<void>;
  saveStylePresets(stylePresets: readonly unknown[]): Promise<void>;
  savePreference(name: PreferenceName, value: unknown): Promise<void>;
  /**
   * The bytes of a picture value this storage gave; undefined when storage no longer holds that
   * picture (its file is gone).
   */
  readPicture(value: string): Promise<PictureBytes | undefined>;
  /** One prompt's earlier versions, newest first, each with its pictures as data URLs. */
  readHistory(promptId: string): Promise<unknown[]>;
  /** Set when the page stores in the browser because it runs without the host. */
  readonly fallback?: StorageFallback | undefined;
  /** The storage service's message while it refuses every call after failing; else undefined. */
  readonly failure?: string | undefined;
  /** After a failure: lets the next call try the storage service again. */
  retry?(): void;
}
