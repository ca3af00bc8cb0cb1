// The page's storage: load, save and remove by the first version's storage keys, answered by the
// storage service through the command channel, or by the legacy IndexedDB store when the page
// runs without the host (a plain browser during development). When the service fails at its
// first use (the one-time migration step or loading the library), every call is refused until
// `retry`: answering from the browser store instead would show an old or empty library and take
// edits that the next start, reading the database, would not show.
import {
  afterWrite,
  loadedCopy,
  storedHistory,
  storedMediaType,
  type Bundle,
  type LibraryCopy,
} from './bundleEdits';
import { keyRoute, type KeyRoute } from './keyRoute';
import { legacyStore, type LegacyStore } from './legacyStore';
import {
  isPictureUrl,
  pictureDataUrl,
  pictureUrlParts,
  storedPictureUrl,
  type LibrarySource,
} from './LibrarySource';
import { PictureLedger } from './PictureLedger';
import { readLegacyLibrary } from './readLegacyLibrary';
import { PICTURE_KINDS, promptMetadata, type Prompt } from './records';

/** The page-side command channel: resolves with the JSON result, rejects with a message string. */
export type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

export interface StorageFacadeOptions {
  /** Asked at every call; undefined means the page runs without the host. */
  channel?: () => Invoke | undefined;
  legacyStore?: LegacyStore;
  console?: Pick<Console, 'error'>;
  /** Answer saves of pictures known to be stored, and removals of known-absent ones, at once. */
  skipKnownPictures?: boolean;
  /**
   * Where the library is read without its picture bytes; without it, the library is loaded
   * whole with `load_app_data`.
   */
  source?: LibrarySource;
}

/** Why the facade answers from the legacy store: the page runs without the host. */
export interface StorageFallback {
  readonly cause: 'no-host';
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function hostChannel(): Invoke | undefined {
  const bridge = (globalThis as { lumicrate?: { invoke?: unknown } }).lumicrate;
  return typeof bridge?.invoke === 'function' ? (bridge.invoke as Invoke) : undefined;
}

function objectOrUndefined(value: unknown): Record<string, unknown> | undefined {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/** The member only when it is the object's own, so ids such as "constructor" read as absent. */
function member(value: unknown, name: string): unknown {
  const object = objectOrUndefined(value);
  return object !== undefined && Object.hasOwn(object, name) ? object[name] : undefined;
}

/** Sends a command; a channel that throws instead of rejecting fails the same way. */
function send(invoke: Invoke, name: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return invoke(name, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

const bundleIndexes = new WeakMap<Bundle, Map<unknown, unknown>>();

/**
 * The bundle's prompts by id, made once per bundle: the start-up load asks for every prompt's
 * pictures, and a search of the list for each would cost the square of the library's size.
 * The first prompt with an id wins, as a search from the front would find it.
 */
function promptsById(bundle: Bundle): Map<unknown, unknown> {
  let index = bundleIndexes.get(bundle);
  if (index === undefined) {
    index = new Map();
    for (const record of Array.isArray(bundle.prompts) ? (bundle.prompts as unknown[]) : []) {
      const id = member(record, 'id');
      if (!index.has(id)) index.set(id, record);
    }
    bundleIndexes.set(bundle, index);
  }
  return index;
}

function readBundle(bundle: Bundle, route: KeyRoute, fallback: unknown): unknown {
  switch (route.type) {
    case 'list': {
      const value = bundle[route.member];
      if (route.member === 'prompts') {
        return Array.isArray(value)
          ? value.map((record: unknown) =>
              objectOrUndefined(record) === undefined ? record : promptMetadata(record as Prompt),
            )
          : [];
      }
      if (route.member === 'folders') {
        return Array.isArray(value) && value.length > 0 ? value : fallback;
      }
      return value ?? fallback;
    }
    case 'preference': {
      const preferences = objectOrUndefined(bundle.preferences);
      return preferences !== undefined && Object.hasOwn(preferences, route.name)
        ? preferences[route.name]
        : fallback;
    }
    case 'history':
      return member(bundle.histories, route.promptId) ?? fallback;
    case 'picture':
      return member(promptsById(bundle).get(route.promptId), route.kind) ?? fallback;
    case 'none':
      return fallback;
  }
}

const LIST_COMMANDS = {
  prompts: 'save_prompts',
  folders: 'save_folders',
  templates: 'save_templates',
  stylePresets: 'save_style_presets',
} as const;

/**
 * A command to send. `copied` are the arguments the page's copy of the library takes the write
 * by, where they differ from those sent (a picture stored is kept as the URL of its file).
 */
interface Command {
  name: string;
  args: Record<string, unknown>;
  copied?: Record<string, unknown>;
}

/** The command that stores a value under a non-picture key, if the key is stored at all. */
function saveCommand(route: KeyRoute, value: unknown): Command | undefined {
  switch (route.type) {
    case 'list':
      return { name: LIST_COMMANDS[route.member], args: { [route.member]: value } };
    case 'preference':
      return { name: 'save_preference', args: { key: route.name, value } };
    case 'history':
      return { name: 'save_prompt_history', args: { promptId: route.promptId, history: value } };
    case 'picture':
    case 'none':
      return undefined;
  }
}

/** How many pictures' data URLs the facade keeps (a few megabytes each at most). */
const RECENT_PICTURES = 4;

export class StorageFacade {
  private readonly channel: () => Invoke | undefined;
  private readonly legacy: LegacyStore;
  private readonly console: Pick<Console, 'error'>;
  private pictures: PictureLedger | undefined;
  private readonly source: LibrarySource | undefined;
  private mode: 'database' | 'legacy' | 'failed' = 'database';
  private why: StorageFallback | undefined;
  private failed: string | undefined;
  private migration: Promise<void> | undefined;
  private bundle: Promise<Bundle> | undefined;
  /** The cached library once its load has answered and while it is known to be true. */
  private loaded: LibraryCopy | undefined;
  private writesInFlight = 0;
  private loadsInFlight = 0;
  /** Set while writes or loads overlap: none of their outcomes may be built on. */
  private overlapped = false;
  /**
   * The history last stored, as a read of it would give it, while nothing else can have changed
   * it: saving an edit reads the prompt's history, whose entries carry their pictures, and a
   * second edit of the same prompt need not read back what the first one wrote.
   */
  private lastHistory: { promptId: string; sent: readonly unknown[] } | undefined;
  /** Data URLs of pictures read last, by picture URL, oldest first. */
  private readonly recentPictures = new Map<string, string>();

  constructor(options: StorageFacadeOptions = {}) {
    this.channel = options.channel ?? hostChannel;
    this.legacy = options.legacyStore ?? legacyStore();
    this.console = options.console ?? globalThis.console;
    this.pictures = options.skipKnownPictures === false ? undefined : new PictureLedger();
    this.source = options.source;
  }

  /** Set when the page runs without the host, from the first call on. */
  get fallback(): StorageFallback | undefined {
    return this.why;
  }

  /** The storage service's message while calls are refused after a failure; else undefined. */
  get failure(): string | undefined {
    return this.failed;
  }

  /** After a failure: the next call runs the migration step and the library load again. */
  retry(): void {
    if (this.mode !== 'failed') return;
    this.mode = 'database';
    this.failed = undefined;
    this.migration = undefined;
    this.keep(undefined);
    // What was known of the stored pictures may be old by now.
    if (this.pictures !== undefined) this.pictures = new PictureLedger();
  }

  /** The stored value under the key, or the fallback where the key table says so. */
  async load<T>(key: string, fallback: T): Promise<T> {
    const route = keyRoute(key);
    // Once the library is loaded, a key it holds is answered from the copy at once: a start
    // reads a key or more for every prompt, and each wait would cost as much as the read.
    if (
      this.loaded !== undefined &&
      this.mode === 'database' &&
      route.type !== 'history' &&
      this.channel() !== undefined
    ) {
      return readBundle(this.loaded.bundle, route, fallback) as T;
    }
    const invoke = await this.ready();
    if (invoke === undefined) return this.legacy.get(key, fallback);
    const bundle = await this.library(invoke);
    // A library index holds no histories: each is read when it is wanted.
    if (route.type === 'history' && this.source && !Object.hasOwn(bundle, 'histories')) {
      const written = this.lastHistory;
      // As the service keeps it (one entry per time, newest first), made only when it is read.
      const entries =
        written?.promptId === route.promptId ? storedHistory(written.sent) : undefined;
      if (entries !== undefined) return (entries.length > 0 ? entries : fallback) as T;
      const history = await this.source.history(route.promptId);
      return (Array.isArray(history) && history.length > 0 ? history : fallback) as T;
    }
    return readBundle(bundle, route, fallback) as T;
  }

  /**
   * The record with every picture that is a URL of the library index replaced by its data URL,
   * read one at a time: for what must carry the pictures themselves (a history entry).
   */
  async withPictureData<T extends object>(record: T): Promise<T> {
    let resolved: T | undefined;
    for (const kind of PICTURE_KINDS) {
      const value = (record as Record<string, unknown>)[kind];
      if (!isPictureUrl(value)) continue;
      resolved ??= { ...record };
      (resolved as Record<string, unknown>)[kind] = await this.pictureData(value);
    }
    return resolved ?? record;
  }

  /**
   * Stores the value as it is (a picture URL of the index as the data URL of its file); a
   * command's failure message reaches the caller unchanged.
   */
  async save(key: string, value: unknown): Promise<void> {
    const invoke = await this.ready();
    if (invoke === undefined) return this.legacy.put(key, value);
    const route = keyRoute(key);
    if (route.type === 'picture' && isPictureUrl(value)) {
      const { id, kind } = pictureUrlParts(value);
      // The picture as the index gave it for this very key: stored already, nothing to send.
      if (id === route.promptId && kind === route.kind) return;
      value = await this.pictureData(value);
    }
    if (route.type === 'history' && Array.isArray(value)) {
      // History keeps whole versions: a picture URL would name a file a later save replaces.
      value = await Promise.all(
        value.map((entry: unknown) =>
          objectOrUndefined(entry) === undefined ? entry : this.withPictureData(entry as object),
        ),
      );
    }
    if (route.type === 'picture') {
      if (this.pictures?.holds(key, value)) return;
      // Once stored, a picture is known by the URL of its file where there is a source: the
      // page's copy then holds a few bytes for it, not the picture.
      const fact =
        typeof value !== 'string' || this.source === undefined
          ? value
          : storedPictureUrl(route.promptId, route.kind, storedMediaType(value));
      const args = { promptId: route.promptId, kind: route.kind, dataUrl: value };
      return this.writePicture(invoke, key, typeof fact === 'string' ? fact : undefined, {
        name: 'save_prompt_asset',
        args,
        copied: { ...args, dataUrl: fact },
      });
    }
    const command = saveCommand(route, value);
    if (command !== undefined) await this.write(invoke, command);
  }

  async remove(key: string): Promise<void> {
    const invoke = await this.ready();
    if (invoke === undefined) return this.legacy.delete(key);
    const route = keyRoute(key);
    if (route.type === 'picture') {
      if (this.pictures?.isEmpty(key)) return;
      const args = { promptId: route.promptId, kind: route.kind };
      return this.writePicture(invoke, key, null, { name: 'remove_prompt_asset', args });
    }
    if (route.type === 'history') {
      await this.write(invoke, {
        name: 'save_prompt_history',
        args: { promptId: route.promptId, history: [] },
      });
    }
  }

  /**
   * The channel to use for this call after the migration step, or undefined in legacy mode.
   * Throws while calls are refused after a failure.
   */
  private async ready(): Promise<Invoke | undefined> {
    const invoke = this.channel();
    if (invoke === undefined && this.mode === 'database') {
      this.mode = 'legacy';
      this.why = { cause: 'no-host' };
    }
    if (this.mode === 'legacy' || invoke === undefined) return undefined;
    this.migration ??= this.migrate(invoke);
    await this.migration;
    if (this.failed !== undefined) throw new Error(this.failed);
    return invoke;
  }

  private async migrate(invoke: Invoke): Promise<void> {
    try {
      const status = await send(invoke, 'get_migration_status', {});
      if (member(status, 'indexeddbMigrated')) return;
      const data = await readLegacyLibrary(this.legacy);
      await send(invoke, 'import_legacy_indexeddb', { data });
    } catch (error) {
      this.console.error('SQLite migration unavailable:', error);
      this.fail(errorText(error));
    }
  }

  /** The library bundle, shared by every load until a write makes it stale. */
  private library(invoke: Invoke): Promise<Bundle> {
    if (this.bundle !== undefined) return this.bundle;
    const sentAt = this.pictures?.bundleRequested();
    // A load that overlaps a write shows the library before or after it: not one to keep.
    if (this.writesInFlight > 0) this.overlapped = true;
    this.loadsInFlight += 1;
    const read = this.source ? this.source.index() : send(invoke, 'load_app_data', {});
    const pending: Promise<Bundle> = read.then(
      (result) => {
        this.loadsInFlight -= 1;
        const bundle = objectOrUndefined(result) ?? {};
        if (sentAt !== undefined) this.pictures?.bundleLoaded(bundle.prompts, sentAt);
        if (this.bundle === pending) this.keep(this.overlapped ? undefined : loadedCopy(bundle));
        this.settleOverlap();
        return bundle;
      },
      (error: unknown) => {
        this.loadsInFlight -= 1;
        this.console.error('SQLite load error:', error);
        this.fail(errorText(error));
        if (this.bundle === pending) this.keep(undefined);
        this.settleOverlap();
        throw new Error(errorText(error));
      },
    );
    this.bundle = pending;
    return pending;
  }

  /**
   * The data URL of a picture URL of the index, as a full load would have given it. The last few
   * are kept: each edit of an illustrated prompt keeps the replaced version, picture and all, and
   * a URL's version changes whenever its picture does.
   */
  private async pictureData(url: string): Promise<string> {
    if (this.source === undefined) throw new Error('no picture source');
    const kept = this.recentPictures.get(url);
    if (kept !== undefined) return kept;
    const data = pictureDataUrl(pictureUrlParts(url).type, await this.source.picture(url));
    this.recentPictures.set(url, data);
    for (const oldest of this.recentPictures.keys()) {
      if (this.recentPictures.size <= RECENT_PICTURES) break;
      this.recentPictures.delete(oldest);
    }
    return data;
  }

  private fail(message: string): void {
    this.mode = 'failed';
    this.failed ??= message;
  }

  /** Sends a picture command; `fact` is what the key holds once it succeeds, if known. */
  private async writePicture(
    invoke: Invoke,
    key: string,
    fact: string | null | undefined,
    command: Command,
  ): Promise<void> {
    const answered = this.pictures?.commandSent(key);
    try {
      await this.write(invoke, command);
    } catch (error) {
      answered?.(undefined);
      throw error;
    }
    answered?.(fact);
  }

  /**
   * Sends a write and keeps the cached library true after it succeeds, by the rules of
   * `afterWrite`, so that the next load needs no new `load_app_data`. A write that overlaps
   * another write or a load could take effect before or after it; the copy is then dropped.
   */
  private async write(invoke: Invoke, { name, args, copied = args }: Command): Promise<void> {
    if (this.writesInFlight > 0 || this.loadsInFlight > 0) this.overlapped = true;
    this.writesInFlight += 1;
    try {
      await send(invoke, name, args);
      if (name === 'save_prompt_history') this.rememberHistory(this.overlapped ? undefined : args);
      this.keep(
        this.overlapped || this.loaded === undefined
          ? undefined
          : afterWrite(this.loaded, name, copied),
      );
    } catch (error) {
      // The history may be the one before or the one sent: read it again when it is wanted.
      if (name === 'save_prompt_history') this.rememberHistory(undefined);
      throw error;
    } finally {
      this.writesInFlight -= 1;
      this.settleOverlap();
    }
  }

  /** Keeps the history just stored, or forgets it when what is stored cannot be known. */
  private rememberHistory(args: Record<string, unknown> | undefined): void {
    this.lastHistory =
      args !== undefined && Array.isArray(args.history)
        ? { promptId: args.promptId as string, sent: args.history }
        : undefined;
  }

  /** Caches the library as it now stands, or drops the cache. */
  private keep(copy: LibraryCopy | undefined): void {
    this.loaded = copy;
    this.bundle = copy === undefined ? undefined : Promise.resolve(copy.bundle);
  }

  private settleOverlap(): void {
    if (this.writesInFlight === 0 && this.loadsInFlight === 0) this.overlapped = false;
  }
}
