// The controller's state and the rules of an action. An action changes the state first, so the
// window shows it at once, and then awaits its storage calls; dialogs close and toasts appear only
// once those have succeeded. A failing call stops the action where it is: the change stays on
// screen, the dialog stays open, and a toast names the action and what storage said.

import { deriveValues, type DerivedValues } from './derived';
import {
  writeDownload,
  type DownloadBytes,
  type DownloadFile,
  type DownloadWritten,
  type LibraryEnvironment,
} from './LibraryEnvironment';
import { INITIAL_STATE, type LibraryState } from './LibraryState';
import { failureMessage } from './messages';

/** Work that lasts longer than this shows what is under way. */
const PROGRESS_AFTER_MS = 1000;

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

export class LibraryStore {
  readonly env: LibraryEnvironment;
  private current: LibraryState = INITIAL_STATE;
  private readonly listeners = new Set<() => void>();
  private readonly derive: (state: LibraryState) => DerivedValues;
  private toastSerial = 0;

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
}
