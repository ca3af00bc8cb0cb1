// The library in the host's storage service: the commands of the command channel and the host's
// routes (the library index, one history, a picture's bytes, a change batch). Every call waits
// for the one before it to be answered, so storage takes the changes in the order the controller
// made them. The first call takes over the browser's store of an earlier version, once. When the
// service fails at that step or at loading the library, every call is refused until `retry`:
// answering anyway would show an old or empty library and take edits the next start would lose.
import { hostUrl, pictureUrlParts } from './pictureUrls';
import type { LegacyStore } from './legacyStore';
import type {
  ChangeBatch,
  LibraryStorage,
  PictureBytes,
  PreferenceName,
  StoredLibrary,
  StoredPictureValues,
} from './LibraryStorage';
import { readLegacyLibrary } from './readLegacyLibrary';
import { Sequencer } from './sequencer';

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

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function objectOrEmpty(value: unknown): Record<string, unknown> {
  return isObject(value) ? value : {};
}

/** A list member of a batch's header, left out when it is empty. */
function nonEmpty<T>(list: readonly T[] | undefined): readonly T[] | undefined {
  return list === undefined || list.length === 0 ? undefined : list;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class HostStorage implements LibraryStorage {
  private readonly calls = new Sequencer();
  private migration: Promise<void> | undefined;
  /** Whether the take-over has run: calls then start within the caller's turn. */
  private migrated = false;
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
    this.migrated = false;
  }

  loadLibrary(): Promise<StoredLibrary> {
    return this.call(async () => {
      let bundle: Record<string, unknown>;
      try {
        const index = await this.index();
        // An answer of another shape would read as an empty library.
        if (!isObject(index) || !Array.isArray(index.prompts)) {
          throw new Error('the host gave a malformed library');
        }
        bundle = index;
      } catch (error) {
        this.console.error('SQLite load error:', error);
        this.fail(errorText(error));
        throw new Error(errorText(error));
      }
      const preferences = objectOrEmpty(bundle.preferences);
      const folders = bundle.folders;
      return {
        prompts: bundle.prompts,
        folders: Array.isArray(folders) && folders.length > 0 ? folders : undefined,
        templates: bundle.templates ?? [],
        stylePresets: bundle.stylePresets ?? [],
        sortBy: Object.hasOwn(preferences, 'sortBy') ? preferences.sortBy : 'newest',
        lastBackup: preferences.lastBackup,
        graphChoices: preferences.graphChoices,
        theme: preferences.theme,
        historyIds: bundle.historyIds,
      };
    });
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
   * Sends the batch in one request, which the host applies in one transaction: a line of JSON
   * (the records, the history entries, and each picture by its size, by the stored picture it
   * copies, or as a removal), then the pictures' bytes one after another. The host answers with
   * what now stands for each picture.
   */
  applyChanges(batch: ChangeBatch): Promise<StoredPictureValues> {
    const bytes: Uint8Array[] = [];
    const pictures = (batch.pictures ?? []).map((change) => {
      const { promptId: id, kind } = change;
      if ('picture' in change) {
        bytes.push(change.picture.bytes);
        return { id, kind, type: change.picture.type, size: change.picture.bytes.length };
      }
      if ('copyOf' in change) {
        const from = pictureUrlParts(change.copyOf);
        return { id, kind, copyOf: { id: from.id, kind: from.kind } };
      }
      return { id, kind, remove: true };
    });
    const header = JSON.stringify({
      list: batch.list,
      start: nonEmpty(batch.atStart),
      end: nonEmpty(batch.atEnd),
      remove: nonEmpty(batch.remove),
      history: nonEmpty(batch.history),
      pictures: nonEmpty(pictures),
    });
    const head = new TextEncoder().encode(`${header}\n`);
    const body = new Uint8Array(bytes.reduce((total, part) => total + part.length, head.length));
    body.set(head);
    let at = head.length;
    for (const part of bytes) {
      body.set(part, at);
      at += part.length;
    }
    return this.call(async () => {
      const answer = objectOrEmpty(await (await this.route('POST', '/changes', body)).json());
      const values: unknown = answer.pictures;
      if (
        !Array.isArray(values) ||
        values.length !== pictures.length ||
        !values.every((value) => value === null || typeof value === 'string')
      ) {
        throw new Error('the host gave a malformed answer');
      }
      return values as StoredPictureValues;
    });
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

  readHistory(promptId: string): Promise<unknown[]> {
    return this.call(async () => {
      const history: unknown = await (
        await this.route('GET', `/history?id=${encodeURIComponent(promptId)}`)
      ).json();
      if (!Array.isArray(history)) throw new Error('the host gave a malformed answer');
      return history;
    });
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
      // Awaited only while it runs: a write then leaves before the window renders the change it
      // stores, so the host writes while the page paints.
      if (!this.migrated) await (this.migration ??= this.takeOver());
      if (this.failed !== undefined) throw new Error(this.failed);
      try {
        return await work();
      } finally {
        performance.clearMarks(ANSWERED_MARK);
        performance.mark(ANSWERED_MARK);
      }
    };
    return this.calls.queue(run);
  }

  /** Takes over the browser's store of an earlier version, unless the library has already. */
  private async takeOver(): Promise<void> {
    try {
      const status = objectOrEmpty(await this.host.invoke('get_migration_status', {}));
      if (!status.indexeddbMigrated) {
        const data = await readLegacyLibrary(this.legacy);
        await this.host.invoke('import_legacy_indexeddb', { data });
      }
      this.migrated = true;
    } catch (error) {
      this.console.error('SQLite migration unavailable:', error);
      this.fail(errorText(error));
    }
  }

  private fail(message: string): void {
    this.failed ??= message;
  }
}
