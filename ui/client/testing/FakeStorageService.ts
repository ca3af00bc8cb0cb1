// An in-memory storage service for tests: the twelve commands over real state, reached the way
// the page reaches the host (arguments and results travel as JSON text, failures arrive as plain
// message strings). Tests decide when each command takes effect and when its answer arrives,
// which is how they provoke the orderings a busy host can produce.
import { PICTURE_URL_PATH, pictureUrlParts, type LibrarySource } from '../LibrarySource';
import type { Invoke } from '../StorageFacade';

export interface CommandCall {
  name: string;
  args: Record<string, unknown>;
}

export type CommandStage = 'effect' | 'answer';

export interface FakeStorageServiceOptions {
  /** Awaited before a command takes effect and again before its answer is delivered. */
  pause?: (name: string, stage: CommandStage) => Promise<void>;
}

const PICTURE_MEMBERS = ['image', 'startFrame', 'endFrame', 'referenceImage'];

function jsonCopy<T>(value: T): T {
  const text = JSON.stringify(value);
  return text === undefined ? (null as T) : (JSON.parse(text) as T);
}

function withoutPictures(record: unknown): unknown {
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return record;
  const copy: Record<string, unknown> = { ...record };
  for (const kind of PICTURE_MEMBERS) delete copy[kind];
  return copy;
}

function sorted<T>(map: Map<string, T>): Record<string, T> {
  return Object.fromEntries([...map].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

export class FakeStorageService {
  readonly calls: CommandCall[] = [];
  /** Commands named here fail with the given message instead of running. */
  readonly failures = new Map<string, string>();
  migrated = false;
  private prompts: unknown[] = [];
  private folders: unknown[] = [];
  private templates: unknown[] = [];
  private stylePresets: unknown[] = [];
  private readonly preferences = new Map<string, unknown>();
  private readonly histories = new Map<string, unknown[]>();
  /** Pictures by prompt id and kind, kept apart from the prompt rows as the host keeps files. */
  private readonly pictures = new Map<string, Map<string, string>>();
  private readonly pause: (name: string, stage: CommandStage) => Promise<void>;

  constructor(options: FakeStorageServiceOptions = {}) {
    this.pause = options.pause ?? (() => Promise.resolve());
  }

  readonly invoke: Invoke = async (name, args) => {
    const sent = jsonCopy(args);
    this.calls.push({ name, args: sent });
    await this.pause(name, 'effect');
    let result: unknown;
    let failure: string | undefined = this.failures.get(name);
    if (failure === undefined) {
      try {
        result = this.run(name, sent);
      } catch (error) {
        failure = error instanceof Error ? error.message : String(error);
      }
    }
    await this.pause(name, 'answer');
    if (failure !== undefined) throw failure;
    return jsonCopy(result ?? null);
  };

  /** How many commands of this name were sent. */
  count(name: string): number {
    return this.calls.filter((call) => call.name === name).length;
  }

  /** Everything stored, in a form that compares equal exactly when two services hold the same. */
  state(): Record<string, unknown> {
    return jsonCopy({
      prompts: this.prompts,
      folders: this.folders,
      templates: this.templates,
      stylePresets: this.stylePresets,
      preferences: sorted(this.preferences),
      histories: sorted(this.histories),
      pictures: sorted(new Map([...this.pictures].map(([id, kinds]) => [id, sorted(kinds)]))),
      migrated: this.migrated,
    });
  }

  private run(name: string, args: Record<string, unknown>): unknown {
    switch (name) {
      case 'load_app_data':
        return this.library();
      case 'save_prompts':
        this.prompts = list(args, 'prompts').map(withoutPictures);
        return null;
      case 'save_folders':
        this.folders = list(args, 'folders');
        return null;
      case 'save_templates':
        this.templates = list(args, 'templates');
        return null;
      case 'save_style_presets':
        this.stylePresets = list(args, 'stylePresets');
        return null;
      case 'save_preference':
        if (!('value' in args)) throw new Error('invalid args: missing `value`');
        this.preferences.set(text(args, 'key'), args.value);
        return null;
      case 'save_prompt_history': {
        const history = list(args, 'history');
        if (history.length === 0) this.histories.delete(text(args, 'promptId'));
        else this.histories.set(text(args, 'promptId'), history);
        return null;
      }
      case 'delete_prompt': {
        const id = text(args, 'promptId');
        this.prompts = this.prompts.filter((record) => idOf(record) !== id);
        this.histories.delete(id);
        this.pictures.delete(id);
        return null;
      }
      case 'import_legacy_indexeddb':
        this.importLegacy(args.data);
        return null;
      case 'get_migration_status':
        return { indexeddbMigrated: this.migrated };
      case 'save_prompt_asset': {
        const dataUrl = text(args, 'dataUrl');
        if (!dataUrl.includes(',')) throw new Error('Invalid data URL');
        this.storePicture(text(args, 'promptId'), text(args, 'kind'), dataUrl);
        return null;
      }
      case 'remove_prompt_asset': {
        const id = text(args, 'promptId');
        const kinds = this.pictures.get(id);
        kinds?.delete(text(args, 'kind'));
        if (kinds?.size === 0) this.pictures.delete(id);
        return null;
      }
      default:
        throw new Error(`unknown command: ${name}`);
    }
  }

  private library(): Record<string, unknown> {
    return {
      prompts: this.prompts.map((record) => {
        const id = idOf(record);
        const kinds = id === undefined || id === '' ? undefined : this.pictures.get(id);
        return kinds === undefined ? record : { ...(record as object), ...sorted(kinds) };
      }),
      folders: this.folders,
      templates: this.templates,
      stylePresets: this.stylePresets,
      preferences: sorted(this.preferences),
      histories: sorted(this.histories),
    };
  }

  /** The host's library routes over this service: pictures as URLs, histories one at a time. */
  librarySource(): LibrarySource & { reads: string[] } {
    const reads: string[] = [];
    return {
      reads,
      index: async () => {
        reads.push('index');
        const library = this.library();
        delete library.histories;
        const prompts = library.prompts as unknown[];
        library.prompts = prompts.map((record) => {
          const id = idOf(record);
          const kinds = id === undefined || id === '' ? undefined : this.pictures.get(id);
          if (kinds === undefined) return record;
          const urls = [...kinds].map(([kind, dataUrl]) => {
            const type = dataUrl.slice('data:'.length, dataUrl.indexOf(';'));
            const query = new URLSearchParams({ id: id!, kind, type, v: String(dataUrl.length) });
            return [kind, PICTURE_URL_PATH + query.toString()];
          });
          return { ...(record as object), ...Object.fromEntries(urls) };
        });
        return jsonCopy(library);
      },
      history: async (promptId) => {
        reads.push(`history ${promptId}`);
        return jsonCopy(this.histories.get(promptId) ?? []);
      },
      picture: async (url) => {
        reads.push(`picture ${url}`);
        const { id, kind } = pictureUrlParts(url);
        const dataUrl = this.pictures.get(id)?.get(kind);
        if (dataUrl === undefined) throw new Error('a stored picture could not be read');
        const binary = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
        return Uint8Array.from(binary, (char) => char.charCodeAt(0));
      },
    };
  }

  private storePicture(id: string, kind: string, dataUrl: string): void {
    let kinds = this.pictures.get(id);
    if (kinds === undefined) this.pictures.set(id, (kinds = new Map()));
    kinds.set(kind, dataUrl);
  }

  private importLegacy(data: unknown): void {
    if (data === null || typeof data !== 'object') {
      throw new Error('invalid args: `data` must be object');
    }
    const payload = data as Record<string, unknown>;
    const prompts = list(payload, 'prompts');
    for (const record of prompts) {
      const id = idOf(record);
      if (id === undefined) continue;
      for (const kind of PICTURE_MEMBERS) {
        const value = (record as Record<string, unknown>)[kind];
        if (typeof value === 'string' && value !== '') this.storePicture(id, kind, value);
      }
    }
    this.prompts = prompts.map(withoutPictures);
    this.folders = list(payload, 'folders');
    this.templates = list(payload, 'templates');
    this.stylePresets = list(payload, 'stylePresets');
    for (const [key, value] of Object.entries(payload.preferences ?? {})) {
      this.preferences.set(key, value);
    }
    for (const [id, history] of Object.entries(payload.histories ?? {})) {
      if (Array.isArray(history) && history.length > 0) this.histories.set(id, history);
    }
    this.migrated = true;
  }
}

function idOf(record: unknown): string | undefined {
  const id = (record as { id?: unknown } | null)?.id;
  return typeof id === 'string' ? id : undefined;
}

function list(args: Record<string, unknown>, name: string): unknown[] {
  const value = args[name];
  if (!Array.isArray(value)) throw new Error(`invalid args: \`${name}\` must be array`);
  return value;
}

function text(args: Record<string, unknown>, name: string): string {
  const value = args[name];
  if (typeof value !== 'string') throw new Error(`invalid args: \`${name}\` must be string`);
  return value;
}
