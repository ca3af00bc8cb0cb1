// The library in the host's storage service: the commands of the command channel and the host's
// routes (the library index, one history, a picture's bytes in and out). Every call waits for
// the one before it to be answered, so storage takes the changes in the order the controller
// made them. The first call takes over the browser's store of an earlier version, once. When the
// service fails at that step or at loading the library, every call is refused until `retry`:
// answering anyway would show an old or empty library and take edits the next start would lose.
import { hostUrl, pictureUrlParts } from './LibrarySource';
import type { LegacyStore } from './legacyStore';
import type {
  LibraryStorage,
  PictureBytes,
  PictureToStore,
  NewPromptsAt,
  PreferenceName,
  StoredLibrary,
} from './LibraryStorage';
import { readLegacyLibrary } from './readLegacyLibrary';
import type { HistoryEntry, PictureKind, PromptMetadata } from './records';

/** The page-side command channel: resolves with the JSON result, rejects with a message string. */
export type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

/** How the page reaches the host: its commands, and its routes. */
export interface HostConnection {
  invoke: Invoke;
  /**
   * A request to one of the host's routes (a path with its query). A body goes as bytes: this
   * web view's process ends on a Blob body sent to the host's scheme.
   */
  request(method: 'GET' | 'POST', path: string, body?: Uint8Array<ArrayBuffer>): Promise<Response>;
}

/** The host as the page reaches it: the command bridge the host injects, and its routes. */
export function pageHost(bridge: { invoke: Invoke }): HostConnection {
  return {
    invoke: (name, args) => bridge.invoke(name, args),
    request: (method, path, body) => fetch(hostUrl(path), { method, body }),
  };
}

/** The performance mark of the moment the host answered the last storage call. */
const ANSWERED_MARK = 'lumicrate:storage-answered';

function objectOrEmpty(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class HostStorage implements LibraryStorage {
  /** The last call sent: the next one waits for its answer. */
  private queue: Promise<unknown> = Promise.resolve();
  private migration: Promise<void> | undefined;
  private failed: string | undefined;

  constructor(
    private readonly host: HostConnection,
    private readonly legacy: LegacyStore,
    private readonly console: Pick<Console, 'error'> = globalThis.console,
  ) {}

  get failure(): string | undefined {
    return this.failed;
  }

  retry(): void {
    if (this.failed === undefined) return;
    this.failed = undefined;
    this.migration = undefined;
  }

  loadLibrary(): Promise<StoredLibrary> {
    return this.call(async () => {
      let bundle: Record<string, unknown>;
      try {
        bundle = objectOrEmpty(await this.index());
      } catch (error) {
        this.console.error('SQLite load error:', error);
        this.fail(errorText(error));
        throw new Error(errorText(error));
      }
      const preferences = objectOrEmpty(bundle.preferences);
      const folders = bundle.folders;
      return {
        prompts: bundle.prompts ?? [],
        folders: Array.isArray(folders) && folders.length > 0 ? folders : undefined,
        templates: bundle.templates ?? [],
        stylePresets: bundle.stylePresets ?? [],
        sortBy: Object.hasOwn(preferences, 'sortBy') ? preferences.sortBy : 'newest',
        lastBackup: preferences.lastBackup,
        graphChoices: preferences.graphChoices,
      };
    });
  }

  savePrompts(prompts: readonly PromptMetadata[]): Promise<void> {
    return this.command('save_prompts', { prompts });
  }

  putPrompts(prompts: readonly PromptMetadata[], at: NewPromptsAt): Promise<void> {
    return this.command('put_prompts', { prompts, at });
  }

  saveFolders(folders: readonly unknown[]): Promise<void> {
    return this.command('save_folders', { folders });
  }

  saveTemplates(templates: readonly unknown[]): Promise<void> {
    return this.command('save_templates', { templates });
  }

  saveStylePresets(stylePresets: readonly unknown[]): Promise<void> {
    return this.command('save_style_presets', { stylePresets });
  }

  savePreference(name: PreferenceName, value: unknown): Promise<void> {
    return this.command('save_preference', { key: name, value });
  }

  /**
   * Sends the pictures' bytes in one request, which the host stores in one transaction: a line
   * of JSON naming each picture and its size, then the bytes one after another. The host answers
   * with the URL of each stored picture.
   */
  savePictures(pictures: readonly PictureToStore[]): Promise<string[]> {
    const header = JSON.stringify(
      pictures.map(({ promptId, kind, picture }) => ({
        id: promptId,
        kind,
        type: picture.type,
        size: picture.bytes.length,
      })),
    );
    const head = new TextEncoder().encode(`${header}\n`);
    const body = new Uint8Array(
      pictures.reduce((total, { picture }) => total + picture.bytes.length, head.length),
    );
    body.set(head);
    let at = head.length;
    for (const { picture } of pictures) {
      body.set(picture.bytes, at);
      at += picture.bytes.length;
    }
    return this.call(async () => {
      const urls: unknown = await (await this.route('POST', '/pictures', body)).json();
      return Array.isArray(urls) ? urls.map(String) : [];
    });
  }

  removePicture(promptId: string, kind: PictureKind): Promise<void> {
    return this.command('remove_prompt_asset', { promptId, kind });
  }

  readPicture(value: string): Promise<PictureBytes | undefined> {
    return this.call(async () => {
      const response = await this.host.request('GET', value);
      // The host answers 404 for a picture it does not hold: no row, or its file is gone.
      if (response.status === 404) return undefined;
      if (!response.ok) throw new Error('a stored picture could not be read');
      const { type } = pictureUrlParts(value);
      return { type, bytes: new Uint8Array(await response.arrayBuffer()) };
    });
  }

  deletePrompts(promptIds: readonly string[]): Promise<void> {
    return this.command('delete_prompts', { promptIds });
  }

  readHistory(promptId: string): Promise<unknown[]> {
    return this.call(async () => {
      const history: unknown = await (
        await this.route('GET', `/history?id=${encodeURIComponent(promptId)}`)
      ).json();
      return Array.isArray(history) ? history : [];
    });
  }

  /**
   * The entry's pictures go as the stored pictures' URLs: the host puts their data into the entry
   * it keeps, so no picture travels from the page.
   */
  addHistoryEntry(promptId: string, entry: HistoryEntry): Promise<void> {
    return this.command('add_prompt_history_entry', { promptId, entry });
  }

  replaceHistory(promptId: string, entries: readonly HistoryEntry[]): Promise<void> {
    return this.command('save_prompt_history', { promptId, history: entries });
  }

  private async index(): Promise<unknown> {
    // Sent gzip-compressed: the page receives a route's answer in small pieces, and the
    // compressed index is a tenth of the text.
    const response = await this.route('GET', '/library');
    if (response.body === null) throw new Error('/library: no answer');
    const inflated = response.body.pipeThrough(new DecompressionStream('gzip'));
    return JSON.parse(await new Response(inflated).text()) as unknown;
  }

  private async route(
    method: 'GET' | 'POST',
    path: string,
    body?: Uint8Array<ArrayBuffer>,
  ): Promise<Response> {
    const response = await this.host.request(method, path, body);
    // The host answers a failed read or write with its message as text.
    if (!response.ok) throw new Error((await response.text()) || `${path}: ${response.status}`);
    return response;
  }

  private async command(name: string, args: Record<string, unknown>): Promise<void> {
    await this.call(() => this.host.invoke(name, args));
  }

  /**
   * Runs `work` once every call before it has been answered, after the one-time take-over. The
   * moment the last call was answered is the performance mark ANSWERED_MARK, which benchmarks
   * read.
   */
  private call<T>(work: () => Promise<T>): Promise<T> {
    const run = async () => {
      this.migration ??= this.takeOver();
      await this.migration;
      if (this.failed !== undefined) throw new Error(this.failed);
      try {
        return await work();
      } finally {
        performance.clearMarks(ANSWERED_MARK);
        performance.mark(ANSWERED_MARK);
      }
    };
    const result = this.queue.then(run, run);
    this.queue = result.catch(() => undefined);
    return result;
  }

  /** Takes over the browser's store of an earlier version, unless the library has already. */
  private async takeOver(): Promise<void> {
    try {
      const status = objectOrEmpty(await this.host.invoke('get_migration_status', {}));
      if (status.indexeddbMigrated) return;
      const data = await readLegacyLibrary(this.legacy);
      await this.host.invoke('import_legacy_indexeddb', { data });
    } catch (error) {
      this.console.error('SQLite migration unavailable:', error);
      this.fail(errorText(error));
    }
  }

  private fail(message: string): void {
    this.failed ??= message;
  }
}
