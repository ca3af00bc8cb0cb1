// What a successful write does to the library as `load_app_data` gives it back, so that the page's
// copy stays true after a write without loading the whole library again. Each rule follows how
// the storage service stores its argument: only records with a non-empty string id, a later
// record of an id in place of an earlier one, pictures never inside a prompt's stored record,
// a picture given back under its stored media type, history newest first by its time, and a
// picture stored for an id that the prompt list does not hold kept aside until a prompt of that
// id is stored (the copy knows of those it saw written or saw leave the list). Where the outcome
// cannot be known here (a history entry without a time of its own, which the service stamps),
// the rule gives undefined and the caller drops its copy, to be loaded again when next needed.
import { isPictureUrl } from './LibrarySource';
import { perRecord } from './perRecord';
import { PICTURE_KINDS } from './records';

export type Bundle = Record<string, unknown>;
type JsonObject = Record<string, unknown>;

/**
 * The library as a load gives it back, and the pictures stored for ids that its prompt list
 * does not hold (a load does not show them; they show once a prompt of that id is stored).
 */
export interface LibraryCopy {
  readonly bundle: Bundle;
  readonly detached: ReadonlyMap<string, JsonObject>;
}

/** The copy of a library just loaded: no pictures known beside its prompts. */
export function loadedCopy(bundle: Bundle): LibraryCopy {
  return { bundle, detached: new Map() };
}

const LIST_MEMBERS: Readonly<Record<string, string>> = {
  save_folders: 'folders',
  save_templates: 'templates',
  save_style_presets: 'stylePresets',
};

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The value as it comes back after a trip through the command channel and the database. */
function jsonCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** The record after its trip through the channel, made once per record object. */
const storedCopy = perRecord((record: JsonObject): JsonObject => jsonCopy(record));

function storableId(record: unknown): string | undefined {
  const id = isObject(record) ? record.id : undefined;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

/** The records a list command stores, in the order a load gives them back. */
function storedRecords(list: readonly unknown[]): JsonObject[] {
  const byId = new Map<string, JsonObject>();
  for (const record of list) {
    const id = storableId(record);
    if (id === undefined) continue;
    // A later record of the id replaces the earlier one and takes its own place.
    byId.delete(id);
    byId.set(id, storedCopy(record as JsonObject));
  }
  return [...byId.values()];
}

/** The media type the storage service stores with a picture saved as this data URL. */
export function storedMediaType(dataUrl: string): string {
  const header = dataUrl.slice(0, dataUrl.indexOf(','));
  const semicolon = header.indexOf(';');
  return header.startsWith('data:') && semicolon >= 0
    ? header.slice('data:'.length, semicolon)
    : 'application/octet-stream';
}

/** A picture's data URL as a load gives it back: its stored media type, then the payload. */
function storedDataUrl(dataUrl: string): string {
  return `data:${storedMediaType(dataUrl)};base64,${dataUrl.slice(dataUrl.indexOf(',') + 1)}`;
}

/**
 * A prompt's history as a load gives it back: newest first by `savedAt`, one entry per time.
 * Undefined when an entry has no text time of its own (the service stamps it with the clock) or
 * one outside ASCII, whose order here could differ from the database's byte order.
 */
export function storedHistory(entries: readonly unknown[]): unknown[] | undefined {
  const bySavedAt = new Map<string, unknown>();
  for (const entry of entries) {
    const savedAt = isObject(entry) ? entry.savedAt : undefined;
    // eslint-disable-next-line no-control-regex
    if (typeof savedAt !== 'string' || !/^[\x00-\x7f]*$/.test(savedAt)) return undefined;
    bySavedAt.set(savedAt, jsonCopy(entry));
  }
  return [...bySavedAt.keys()]
    .sort((a, b) => (a < b ? 1 : a > b ? -1 : 0))
    .map((savedAt) => bySavedAt.get(savedAt));
}

function prompts(bundle: Bundle): JsonObject[] {
  return Array.isArray(bundle.prompts) ? (bundle.prompts as JsonObject[]) : [];
}

/** The record's picture members, or undefined when it has none. */
function picturesOf(record: JsonObject): JsonObject | undefined {
  let pictures: JsonObject | undefined;
  for (const kind of PICTURE_KINDS) {
    if (typeof record[kind] === 'string') (pictures ??= {})[kind] = record[kind];
  }
  return pictures;
}

function savePrompts(copy: LibraryCopy, list: readonly unknown[]): LibraryCopy {
  const pictures = new Map(copy.detached);
  for (const record of prompts(copy.bundle)) {
    const kinds = picturesOf(record);
    if (kinds !== undefined) pictures.set(record.id as string, kinds);
  }
  const stored = storedRecords(list).map((record) => {
    const id = record.id as string;
    const kinds = pictures.get(id);
    pictures.delete(id);
    // Pictures never go into the stored record: those the service holds are attached instead.
    if (kinds === undefined && picturesOf(record) === undefined) return record;
    const bare = { ...record };
    for (const kind of PICTURE_KINDS) delete bare[kind];
    return { ...bare, ...kinds };
  });
  // The pictures of prompts that left the list stay stored, out of sight.
  return { bundle: { ...copy.bundle, prompts: stored }, detached: pictures };
}

function changePicture(
  copy: LibraryCopy,
  promptId: string,
  kind: string,
  dataUrl: string | null,
): LibraryCopy | undefined {
  if (!(PICTURE_KINDS as readonly string[]).includes(kind)) return undefined;
  const change = (pictures: JsonObject): JsonObject => {
    const changed = { ...pictures };
    if (dataUrl === null) delete changed[kind];
    // Where the page reads pictures from their files, the copy names the file, not its bytes.
    else changed[kind] = isPictureUrl(dataUrl) ? dataUrl : storedDataUrl(dataUrl);
    return changed;
  };
  const list = prompts(copy.bundle);
  const at = list.findIndex((record) => record.id === promptId);
  if (at < 0) {
    const detached = new Map(copy.detached);
    const pictures = change(detached.get(promptId) ?? {});
    if (Object.keys(pictures).length > 0) detached.set(promptId, pictures);
    else detached.delete(promptId);
    return { bundle: copy.bundle, detached };
  }
  const record = change(list[at]!);
  return {
    bundle: { ...copy.bundle, prompts: list.map((old, index) => (index === at ? record : old)) },
    detached: copy.detached,
  };
}

/**
 * The copy after the command succeeded with these arguments, or undefined when that cannot be
 * known here. The copy given is never changed.
 */
export function afterWrite(
  copy: LibraryCopy,
  name: string,
  args: Record<string, unknown>,
): LibraryCopy | undefined {
  const { bundle } = copy;
  const withBundle = (next: Bundle): LibraryCopy => ({ bundle: next, detached: copy.detached });
  switch (name) {
    case 'save_prompts':
      return savePrompts(copy, args.prompts as unknown[]);
    case 'save_folders':
    case 'save_templates':
    case 'save_style_presets': {
      const member = LIST_MEMBERS[name]!;
      return withBundle({ ...bundle, [member]: storedRecords(args[member] as unknown[]) });
    }
    case 'save_preference': {
      const preferences = isObject(bundle.preferences) ? bundle.preferences : {};
      // A computed member is always the object's own, even for a name such as "__proto__".
      return withBundle({
        ...bundle,
        preferences: { ...preferences, [args.key as string]: jsonCopy(args.value) },
      });
    }
    case 'save_prompt_history': {
      // A library index holds no histories (each is read when wanted): nothing to keep true.
      if (!Object.hasOwn(bundle, 'histories')) return copy;
      const history = storedHistory(args.history as unknown[]);
      if (history === undefined) return undefined;
      const id = args.promptId as string;
      const histories: JsonObject = { ...(isObject(bundle.histories) ? bundle.histories : {}) };
      delete histories[id];
      return withBundle({
        ...bundle,
        histories: history.length > 0 ? { ...histories, [id]: history } : histories,
      });
    }
    case 'save_prompt_asset':
      return changePicture(
        copy,
        args.promptId as string,
        args.kind as string,
        args.dataUrl as string,
      );
    case 'remove_prompt_asset':
      return changePicture(copy, args.promptId as string, args.kind as string, null);
    default:
      return undefined;
  }
}
