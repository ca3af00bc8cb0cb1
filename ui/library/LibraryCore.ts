// What every area of the controller shares: the state with its listeners, the toast, and the
// rules for writing. An action changes the state first, so the window shows it at once, and then
// awaits its storage calls; dialogs close and toasts appear only once those have succeeded. A
// failing call stops the action where it is: the change stays on screen, the dialog stays open,
// and a toast names the action and what storage said.

import type { ChangeBatch, LibraryStorage, PictureBytes } from '../storage/LibraryStorage';
import { isVideo, PICTURE_KINDS, timestamp, type Prompt } from '../model/records';
import { CoalescedTask, Sequencer } from '../storage/sequencer';
import type { Compare } from './browsing';
import { deriveValues, type DerivedValues } from './derived';
import type { GzipEngine } from '../formats/gzip';
import {
  asLoaded,
  metadataOf,
  pictureChangesOf,
  storedPicturesOf,
  type PicturesToStore,
  type StoredPictures,
} from './storageCalls';
import { StoredPrompts } from './storedPrompts';
import { INITIAL_STATE, type LibraryState } from './LibraryState';
import { failureMessage } from './messages';

/** Work that lasts longer than this shows what is under way. */
const PROGRESS_AFTER_MS = 1000;

/** A file handed to the platform's download facility, which puts it into Downloads. */
export interface DownloadFile {
  name: string;
  type: string;
  /** Written as UTF-8. */
  text: string;
  /**
   * Stored pictures the text names by placeholder ("\u0000TOKEN:N" as a JSON string), which the
   * host puts in from their files as it writes the file: a backup never exists as one text.
   */
  pictures?: PicturePlaceholders;
}

/** The placeholders' token and, in order, the prompt id and kind of each picture they stand for. */
interface PicturePlaceholders {
  token: string;
  slots: [promptId: string, kind: string][];
}

/** What writing a file into Downloads left out: stored pictures whose files were gone. */
export interface DownloadWritten {
  missingPictures: number;
}

/** A file of bytes (a picture) for Downloads, written as it is. */
export interface DownloadBytes {
  name: string;
  type: string;
  bytes: Uint8Array;
}

/**
 * Makes a picture over `limit` bytes fit it, keeping its format where it can; the page scales it
 * down (a canvas), the tests give a stand-in. Undefined when it cannot be made to fit.
 */
export type ShrinkPicture = (
  bytes: Uint8Array<ArrayBuffer>,
  type: string,
  limit: number,
) => Promise<{ bytes: Uint8Array<ArrayBuffer>; type: string } | undefined>;

export interface LibraryEnvironment {
  storage: LibraryStorage;
  /** Milliseconds since the epoch. */
  now: () => number;
  newId: () => string;
  clipboard: { writeText(text: string): Promise<void> };
  /** Resolves once the file is whole in Downloads, saying what it had to leave out, if anything. */
  download: (
    file: DownloadFile | DownloadBytes,
  ) => void | DownloadWritten | Promise<void | DownloadWritten>;
  /** The user interface language's collation, one for the session. */
  compare: Compare;
  gzip?: GzipEngine;
  /** Makes a picture over the import's limit fit it (the page scales it down); else refused. */
  shrinkPicture?: ShrinkPicture;
  /** How many bytes of a file an import reads before it stores what it read; a default if unset. */
  importBatchBytes?: number;
}

/** Why writes are refused while the library could not be opened. */
const NOT_LOADED = 'the library could not be opened';

/** A storage call, download or clipboard write refused: the action stops where it is. */
class CallFailed extends Error {
  constructor(readonly cause: unknown) {
    super(errorText(cause));
  }
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export type Patch = Partial<LibraryState>;

export class LibraryCore {
  readonly env: LibraryEnvironment;
  private current: LibraryState = INITIAL_STATE;
  private readonly listeners = new Set<() => void>();
  private readonly derive: (state: LibraryState) => DerivedValues;
  private toastSerial = 0;
  /** The writes of prompts and pictures, one after another, in the order they were asked for. */
  private readonly writes = new Sequencer();
  private readonly saving = new CoalescedTask(this.writes, () =>
    this.call(() => this.storeChanges()),
  );
  /** The prompts as storage holds them, after the last load or save. */
  private stored = new StoredPrompts([]);
  /** Prompts saved from the editor whose stored version goes into their history. */
  private readonly historyOf = new Set<string>();

  constructor(env: LibraryEnvironment) {
    this.env = env;
    this.derive = deriveValues(env.compare);
  }

  readonly getState = (): LibraryState => this.current;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The visible prompts and the counts, for the given state (the current one by default). */
  readonly derived = (state: LibraryState = this.current): DerivedValues => this.derive(state);

  get state(): LibraryState {
    return this.current;
  }

  /**
   * Runs work that can take long on a big library; once it has run for a second, the state says
   * what is under way until it ends, so the window never looks idle while a file is written.
   */
  async withProgress<T>(label: string, work: () => Promise<T>): Promise<T> {
    const shown = setTimeout(() => this.update({ working: label }), PROGRESS_AFTER_MS);
    try {
      return await work();
    } finally {
      clearTimeout(shown);
      if (this.state.working === label) this.update({ working: null });
    }
  }

  update(patch: Patch): void {
    this.current = { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  readonly showToast = (message: string): void => this.toast(message, 'success');

  /** A toast that says something did not happen. */
  readonly showFailure = (message: string): void => this.toast(message, 'failure');

  private toast(message: string, tone: 'success' | 'failure'): void {
    this.toastSerial += 1;
    this.update({ toast: { message, serial: this.toastSerial, tone } });
  }

  /**
   * Runs an action that writes the library; resolves to whether it ran to the end. A refused call
   * says so in a toast that names the action. After a failed start-up load nothing is written
   * and nothing changes on screen, so the partial library cannot replace the stored one.
   */
  async write(action: string, body: () => Promise<void>): Promise<boolean> {
    if (this.current.loadFailure !== null) {
      this.showFailure(failureMessage(action, NOT_LOADED));
      return false;
    }
    try {
      await body();
      return true;
    } catch (error) {
      return this.failed(action, error);
    }
  }

  /** A refused outside call ends its action with a toast; anything else is a bug and goes on. */
  failed(action: string, error: unknown): false {
    if (!(error instanceof CallFailed)) throw error;
    this.showFailure(failureMessage(action, error.message));
    return false;
  }

  /** One outside call; its failure becomes a CallFailed that stops the action. */
  async call<T>(work: () => T | Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (error) {
      throw new CallFailed(error);
    } finally {
      this.noticeStorage();
    }
  }

  /**
   * Hands a file to Downloads; a refusal ends the action with a toast. Resolves to what the file
   * left out, or false when it was not written.
   */
  async download(
    action: string,
    file: DownloadFile | DownloadBytes,
  ): Promise<DownloadWritten | false> {
    try {
      return await this.call(() => writeDownload(this.env, file));
    } catch (error) {
      return this.failed(action, error);
    }
  }

  /**
   * Takes what the storage says of itself into the state: that it answers from the browser's
   * store, or that the storage service failed. A failure at any time counts as a failed load:
   * nothing more is written until the library has been loaded again.
   */
  noticeStorage(): void {
    const { fallback, failure } = this.env.storage;
    const patch: Patch = {};
    if ((fallback ?? null) !== this.current.storageFallback)
      patch.storageFallback = fallback ?? null;
    if (failure !== undefined && this.current.loadFailure === null) patch.loadFailure = failure;
    if (Object.keys(patch).length > 0) this.update(patch);
  }

  /**
   * Stores the prompt list as it stands when the write starts, as one change batch: the records
   * that differ from what storage holds, their pictures, and the replaced versions of prompts
   * saved from the editor. Changes made while an earlier write runs share one later write, which
   * stores all of them. A failed batch changes nothing in storage, so the next write is again the
   * difference from what storage holds.
   */
  saveAll(): Promise<void> {
    return this.saving.run();
  }

  /** Whether storage holds a version of the prompt, as far as the last load and saves tell. */
  isStored(id: string): boolean {
    return this.stored.has(id);
  }

  /** Keeps the version of the prompt storage holds, if any, in its history at the next save. */
  keepHistoryOf(id: string): void {
    this.historyOf.add(id);
  }

  private async storeChanges(): Promise<void> {
    const { prompts } = this.current;
    const stored = this.stored;
    const changes = stored.changesTo(prompts);
    const batch: { -readonly [K in keyof ChangeBatch]: ChangeBatch[K] } = {};
    let withPictures: PicturesToStore[];
    let befores: ReadonlyMap<string, Prompt>;
    if (changes === undefined) {
      // An order the changes cannot say: the whole list, each prompt's pictures against the
      // version of it storage holds.
      befores = new Map(stored.prompts.map((prompt) => [prompt.id, prompt]));
      const listed = new Set(prompts.map((prompt) => prompt.id));
      batch.list = prompts.map(metadataOf);
      batch.remove = [...befores.keys()].filter((id) => !listed.has(id));
      withPictures = prompts
        .filter((prompt) => befores.get(prompt.id) !== prompt)
        .map((prompt) => ({ prompt, before: befores.get(prompt.id) ?? { id: prompt.id } }));
    } else {
      const { atStart, changed, atEnd, removed } = changes;
      befores = new Map(changed.map(({ prompt, before }) => [prompt.id, before]));
      batch.remove = removed;
      batch.atStart = [...atStart, ...changed.map(({ prompt }) => prompt)].map(metadataOf);
      batch.atEnd = atEnd.map(metadataOf);
      withPictures = [
        ...[...atStart, ...atEnd].map((prompt) => ({ prompt, before: { id: prompt.id } })),
        ...changed.filter(({ prompt, before }) => !samePictures(before, prompt)),
      ];
    }
    const asked = [...this.historyOf];
    const savedAt = timestamp(this.env.now);
    // Every save from the editor keeps the version it replaces, even one that changed nothing.
    batch.history = asked.flatMap((promptId) => {
      const before =
        befores.get(promptId) ?? stored.prompts.find((prompt) => prompt.id === promptId);
      return before === undefined ? [] : [{ promptId, entry: { ...before, savedAt } }];
    });
    batch.pictures = pictureChangesOf(withPictures);
    const empty =
      batch.list === undefined &&
      [batch.remove, batch.atStart, batch.atEnd, batch.pictures, batch.history].every(
        (part) => (part?.length ?? 0) === 0,
      );
    const values = empty ? [] : await this.env.storage.applyChanges(batch);
    for (const id of asked) this.historyOf.delete(id);
    const storedPictures = new Map<string, SentPictures>();
    for (const [id, pictures] of storedPicturesOf(batch.pictures, values)) {
      const sent = withPictures.find(({ prompt }) => prompt.id === id)?.prompt;
      if (sent !== undefined) storedPictures.set(id, { sent, stored: pictures });
    }
    this.showStoredPictures(storedPictures);
    const list =
      storedPictures.size === 0
        ? prompts
        : prompts.map((prompt) => withStored(prompt, storedPictures.get(prompt.id)?.stored));
    if (changes === undefined) stored.replace(list);
    else stored.update(list, changes);
  }

  /** Notes the prompt list that storage now holds, as loaded. */
  rememberStored(prompts: readonly Prompt[]): void {
    this.stored = new StoredPrompts(prompts);
  }

  /**
   * Takes prompts out of the list, and out of storage with their pictures and histories. The
   * list on screen loses them at once.
   */
  async deletePrompts(ids: readonly string[]): Promise<void> {
    const gone = new Set(ids);
    this.update({ prompts: this.current.prompts.filter((prompt) => !gone.has(prompt.id)) });
    await this.saveAll();
  }

  /**
   * Stores the pictures of prompts new to the library, before the prompts join the list: resolves
   * to the prompts as a load gives them back, each picture by what now stands for it (where the
   * host keeps the pictures, the URL of its file). The page so never holds, nor draws, a whole
   * import's pictures as data.
   */
  storeNewPictures(prompts: readonly Prompt[]): Promise<Prompt[]> {
    return this.queueWrite(async () => {
      const changes = pictureChangesOf(
        prompts.map((prompt) => ({ prompt, before: { id: prompt.id } })),
      );
      const values =
        changes.length === 0 ? [] : await this.env.storage.applyChanges({ pictures: changes });
      const stored = storedPicturesOf(changes, values);
      return prompts.map((prompt) => asLoaded(withStored(prompt, stored.get(prompt.id))));
    });
  }

  /**
   * Stores, as storeNewPictures does, the picture of each prompt new to the library given as its
   * bytes (a file read for it), without making it a data URL first: resolves to the prompts with
   * the image that now stands for it.
   */
  storeNewImages(made: readonly { prompt: Prompt; picture: PictureBytes }[]): Promise<Prompt[]> {
    return this.queueWrite(async () => {
      const values = await this.env.storage.applyChanges({
        pictures: made.map(({ prompt, picture }) => ({
          promptId: prompt.id,
          kind: 'image',
          picture,
        })),
      });
      return made.map(({ prompt }, index) => asLoaded({ ...prompt, image: values[index] ?? null }));
    });
  }

  /** Takes out again the pictures stored for prompts that never joined the list; as far as it can. */
  discardNewPictures(prompts: readonly Prompt[]): Promise<void> {
    const illustrated = prompts.filter((prompt) => PICTURE_KINDS.some((kind) => prompt[kind]));
    if (illustrated.length === 0) return Promise.resolve();
    const remove = illustrated.map((prompt) => prompt.id);
    return this.queueWrite(() => this.env.storage.applyChanges({ remove })).then(
      () => {},
      () => {},
    );
  }

  /** Appends prompts whose pictures are stored (storeNewPictures) to the list, and shows them. */
  appendPrompts(shown: readonly Prompt[]): Promise<void> {
    return this.queueWrite(async () => {
      await this.env.storage.applyChanges({ atEnd: shown.map(metadataOf) });
      this.stored.append(shown);
      this.update({ prompts: [...this.current.prompts, ...shown] });
    });
  }

  /** Runs a write after every write queued before it; its failure ends the action. */
  private queueWrite<T>(work: () => Promise<T>): Promise<T> {
    return this.writes.queue(() => this.call(work));
  }

  /**
   * Shows the values that now stand for pictures just stored (a data URL of megabytes becomes the
   * URL of its file), where the prompt on screen still holds the picture that was sent.
   */
  private showStoredPictures(storedPictures: ReadonlyMap<string, SentPictures>): void {
    if (storedPictures.size === 0) return;
    const prompts = this.current.prompts.map((prompt) => {
      const pictures = storedPictures.get(prompt.id);
      if (pictures === undefined) return prompt;
      const still: StoredPictures = {};
      for (const kind of PICTURE_KINDS) {
        const value = pictures.stored[kind];
        if (value !== undefined && prompt[kind] === pictures.sent[kind]) still[kind] = value;
      }
      return withStored(prompt, still);
    });
    this.update({ prompts });
  }

  /** Shows the new prompt list and stores what changed. */
  async showAndStore(prompts: readonly Prompt[]): Promise<void> {
    this.update({ prompts });
    await this.saveAll();
  }
}

/** Writes a file into Downloads through the environment; resolves to what it left out. */
export async function writeDownload(
  env: LibraryEnvironment,
  file: DownloadFile | DownloadBytes,
): Promise<DownloadWritten> {
  const written = await env.download(file);
  return { missingPictures: written?.missingPictures ?? 0 };
}

/** A prompt as its pictures were sent, and what now stands for those stored. */
interface SentPictures {
  sent: Prompt;
  stored: StoredPictures;
}

/** Whether two versions of a prompt use the same picture kinds with the same pictures. */
function samePictures(before: Prompt, after: Prompt): boolean {
  return (
    isVideo(before) === isVideo(after) &&
    PICTURE_KINDS.every((kind) => (before[kind] ?? null) === (after[kind] ?? null))
  );
}

/** The prompt with the values that now stand for its stored pictures. */
function withStored(prompt: Prompt, stored: StoredPictures | undefined): Prompt {
  if (stored === undefined || Object.keys(stored).length === 0) return prompt;
  return { ...prompt, ...stored };
}
