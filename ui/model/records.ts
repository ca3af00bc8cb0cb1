// The library's records. They stay plain JSON objects: every copy spreads the old record, so
// fields this version does not know (from an import or an earlier version) survive editing,
// saving and loading.

import type { DeepReadonly } from './deepReadonly';

export type JsonValue = string | number | boolean | null | JsonValue[] | JsonObject;
export interface JsonObject {
  [key: string]: JsonValue | undefined;
}

/** The four picture fields, in the order in which a prompt's pictures are handled. */
export const PICTURE_KINDS = ['image', 'startFrame', 'endFrame', 'referenceImage'] as const;
export type PictureKind = (typeof PICTURE_KINDS)[number];

export type PromptType = 'image' | 'video';
export type SortOrder = 'newest' | 'oldest' | 'rating' | 'alpha';

export interface Prompt extends JsonObject {
  id: string;
  type?: string;
  title?: string;
  promptText?: string;
  negativePrompt?: string;
  folder?: string;
  tags?: string;
  platform?: string;
  notes?: string;
  rating?: number;
  favorite?: boolean;
  pinned?: boolean;
  variationGroup?: string;
  image?: string | null;
  startFrame?: string | null;
  endFrame?: string | null;
  referenceImage?: string | null;
  duration?: number | null;
  aspectRatio?: string | null;
  motionIntensity?: string | null;
  fps?: number | null;
  seed?: number | null;
  modelVersion?: string;
  cameraMotion?: string[];
  createdAt?: string;
  updatedAt?: string;
}

/** A prompt without its four picture fields: what the prompt list stores. */
export type PromptMetadata = {
  // Remapped rather than Omit<>: Omit on a type with an index signature drops its named fields.
  [K in keyof Prompt as K extends PictureKind ? never : K]: Prompt[K];
};

export interface Folder extends JsonObject {
  id: string;
  name: string;
  color?: string;
  icon?: string;
  system?: boolean;
}

export interface TemplateVariable extends JsonObject {
  defaultValue?: string;
  options?: string[];
}

export interface Template extends JsonObject {
  id: string;
  name: string;
  template: string;
  variables?: { [name: string]: TemplateVariable };
  createdAt?: string;
}

export interface StylePreset extends JsonObject {
  id: string;
  name: string;
  styleText: string;
  notes?: string;
  createdAt?: string;
}

/** An earlier version of a prompt: the whole record as it stood, plus when it was replaced. */
export interface HistoryEntry extends Prompt {
  savedAt: string;
}

/**
 * A new id: the time in milliseconds in base 36, followed by the first six base-36 digits of a
 * random fraction (fewer when its expansion is shorter). No collision check is made.
 */
export function newId(now: () => number = Date.now, random: () => number = Math.random): string {
  return now().toString(36) + random().toString(36).slice(2, 8);
}

/** The current time as a 24-character UTC timestamp, such as 2025-03-07T09:41:05.123Z. */
export function timestamp(now: () => number = Date.now): string {
  return new Date(now()).toISOString();
}

/** The prompt's tags: `tags` split on commas, each trimmed, empty ones dropped, case kept. */
export function tagList(prompt: Pick<Prompt, 'tags'>): string[] {
  return (prompt.tags ?? '')
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

/** A prompt is a video prompt exactly when its type is "video"; anything else is an image. */
export function isVideo(prompt: Pick<Prompt, 'type'>): boolean {
  return prompt.type === 'video';
}

/** A copy of the prompt without its four picture fields; the fields' values are shared. */
export function promptMetadata(prompt: DeepReadonly<Prompt>): DeepReadonly<PromptMetadata> {
  const copy: { [key: string]: DeepReadonly<JsonValue> | undefined } = { ...prompt };
  for (const kind of PICTURE_KINDS) delete copy[kind];
  return copy as DeepReadonly<PromptMetadata>;
}

/** The prompt's rating as sorted and searched: absent counts as 0, and so does NaN. */
export function ratingOf(prompt: Pick<Prompt, 'rating'> | undefined): number {
  const rating = prompt?.rating;
  return typeof rating === 'number' && !Number.isNaN(rating) ? rating : 0;
}
