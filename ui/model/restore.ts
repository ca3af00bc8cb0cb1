// Records reach the library from places the program does not control: import files, packs,
// share codes, the stored library (written by an earlier version, or by hand) and the browser
// store. Each restore function takes whatever arrived and gives a record whose known fields have
// their types, or nothing when it cannot be a record at all (not an object, no usable id). A
// known field of the wrong type becomes the nearest valid value where what it says is plain (a
// list of tags becomes the comma-separated text, a number title its text); otherwise it is left
// out and reads as its default. Fields this version does not know are kept as they are.

import type {
  Folder,
  HistoryEntry,
  JsonObject,
  JsonValue,
  Prompt,
  StylePreset,
  Template,
  TemplateVariable,
} from './records';

/** A field converter: the valid value, or undefined to leave the field out. */
type Rule = (value: unknown) => JsonValue | undefined;

const text: Rule = (value) => {
  if (typeof value === 'string') return value;
  if ((typeof value === 'number' && Number.isFinite(value)) || typeof value === 'boolean') {
    return String(value);
  }
  return undefined;
};

const orNull =
  (rule: Rule): Rule =>
  (value) =>
    value === null ? null : rule(value);

const number: Rule = (value) => {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : undefined;
  }
  return undefined;
};

/**
 * A picture is a base64 data URL; anything else could never be stored (the storage service
 * refuses it, and with it every later save of the library), so it reads as no picture.
 */
const picture: Rule = (value) => {
  if (value === null) return null;
  return isDataUrlPicture(value) ? value : undefined;
};

/** Whether the value is a base64 data URL, the one form a record's own picture takes. */
export function isDataUrlPicture(value: unknown): value is string {
  if (typeof value !== 'string' || !value.startsWith('data:')) return false;
  const comma = value.indexOf(',');
  return comma > 0 && value.slice(0, comma).endsWith(';base64');
}

const rating: Rule = (value) => {
  const parsed = number(value);
  return typeof parsed === 'number' ? Math.min(5, Math.max(0, parsed)) : undefined;
};

const boolean: Rule = (value) => {
  if (typeof value === 'boolean') return value;
  if (value === 'true' || value === 1) return true;
  if (value === 'false' || value === 0) return false;
  return undefined;
};

/** The texts of a list, in order; elements that are not plain values are left out. */
function texts(list: readonly unknown[]): string[] {
  const result: string[] = [];
  for (const element of list) {
    const converted = text(element);
    if (typeof converted === 'string') result.push(converted);
  }
  return result;
}

/** Tags are one comma-separated text; a list of tags is joined into one. */
const tags: Rule = (value) => (Array.isArray(value) ? texts(value).join(', ') : text(value));

/** A list of texts; a single text is a list of one. */
const textList: Rule = (value) => {
  if (Array.isArray(value)) return texts(value);
  const single = text(value);
  return single === undefined || single === '' ? undefined : [single];
};

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

const variables: Rule = (value) => {
  if (!isObject(value)) return undefined;
  const result: { [name: string]: TemplateVariable } = {};
  for (const [name, variable] of Object.entries(value)) {
    if (isObject(variable)) result[name] = restoreFields(variable, VARIABLE_RULES);
  }
  return result;
};

const PROMPT_RULES: Record<string, Rule> = {
  type: text,
  title: text,
  promptText: text,
  negativePrompt: text,
  folder: text,
  tags,
  platform: text,
  notes: text,
  rating,
  favorite: boolean,
  pinned: boolean,
  variationGroup: text,
  image: picture,
  startFrame: picture,
  endFrame: picture,
  referenceImage: picture,
  duration: orNull(number),
  aspectRatio: orNull(text),
  motionIntensity: orNull(text),
  fps: orNull(number),
  seed: orNull(number),
  modelVersion: text,
  cameraMotion: textList,
  createdAt: text,
  updatedAt: text,
};

const HISTORY_RULES: Record<string, Rule> = { ...PROMPT_RULES, savedAt: text };

const FOLDER_RULES: Record<string, Rule> = {
  name: text,
  color: text,
  icon: text,
  system: boolean,
};

const TEMPLATE_RULES: Record<string, Rule> = {
  name: text,
  template: text,
  variables,
  createdAt: text,
};

const VARIABLE_RULES: Record<string, Rule> = {
  defaultValue: text,
  options: textList,
};

const STYLE_PRESET_RULES: Record<string, Rule> = {
  name: text,
  styleText: text,
  notes: text,
  createdAt: text,
};

/** The record with each ruled field converted; the same object when nothing needed it. */
function restoreFields<T extends JsonObject>(record: JsonObject, rules: Record<string, Rule>): T {
  let copy: JsonObject | undefined;
  for (const field of Object.keys(record)) {
    if (!Object.hasOwn(rules, field)) continue;
    const value = record[field];
    const restored = (rules[field] as Rule)(value);
    if (restored === value) continue;
    copy ??= { ...record };
    if (restored === undefined) delete copy[field];
    else copy[field] = restored;
  }
  return (copy ?? record) as T;
}

/** The record's id as a non-empty text, or undefined when it has none. */
function recordId(record: JsonObject): string | undefined {
  const id = text(record.id);
  return typeof id === 'string' && id !== '' ? id : undefined;
}

function restoreRecord<T extends JsonObject>(
  value: unknown,
  rules: Record<string, Rule>,
  required: readonly string[] = [],
): T | undefined {
  if (!isObject(value)) return undefined;
  const id = recordId(value);
  if (id === undefined) return undefined;
  let record = restoreFields<JsonObject>(value, rules);
  if (record.id !== id) record = { ...record, id };
  // Fields every reader takes as text are made present, empty when missing.
  const missing = required.filter((field) => typeof record[field] !== 'string');
  if (missing.length > 0) {
    record = { ...record };
    for (const field of missing) record[field] = '';
  }
  return record as T;
}

export function restorePrompt(value: unknown): Prompt | undefined {
  return restoreRecord<Prompt>(value, PROMPT_RULES);
}

export function restoreHistoryEntry(value: unknown): HistoryEntry | undefined {
  return restoreRecord<HistoryEntry>(value, HISTORY_RULES, ['savedAt']);
}

export function restoreFolder(value: unknown): Folder | undefined {
  return restoreRecord<Folder>(value, FOLDER_RULES, ['name']);
}

export function restoreTemplate(value: unknown): Template | undefined {
  return restoreRecord<Template>(value, TEMPLATE_RULES, ['name', 'template']);
}

export function restoreStylePreset(value: unknown): StylePreset | undefined {
  return restoreRecord<StylePreset>(value, STYLE_PRESET_RULES, ['name', 'styleText']);
}

/** The restorable elements of a list, in order; anything but a list gives the empty list. */
export function restoreList<T>(value: unknown, restore: (element: unknown) => T | undefined): T[] {
  if (!Array.isArray(value)) return [];
  const result: T[] = [];
  for (const element of value) {
    const record = restore(element);
    if (record !== undefined) result.push(record);
  }
  return result;
}
