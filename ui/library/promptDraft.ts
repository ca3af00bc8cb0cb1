// The prompt editor's working copy, from the record it opens on to the record it saves. Pure
// functions of records, so the editor's rules are tested without a window.

import { isMissingPicture } from '../storage/pictureUrls';
import type { DeepReadonly } from '../model/deepReadonly';
import { PICTURE_KINDS, timestamp, type Prompt, type PromptType } from '../model/records';
import type { PromptDraft } from './LibraryState';
import { textTooLong } from './storable';

/**
 * What the editor works on: every field it shows is present, and the editor sets it. The fields it
 * does not show pass through, read-only, as the record it opened on holds them.
 */
export interface WorkingCopy extends Omit<DeepReadonly<PromptDraft>, 'type' | 'cameraMotion'> {
  type: PromptType;
  title: string;
  promptText: string;
  folder: string;
  tags: string;
  platform: string;
  notes: string;
  image: string | null;
  rating: number;
  favorite: boolean;
  negativePrompt: string;
  duration: number | null;
  aspectRatio: string | null;
  motionIntensity: string | null;
  fps: number | null;
  seed: number | null;
  modelVersion: string;
  startFrame: string | null;
  endFrame: string | null;
  referenceImage: string | null;
  cameraMotion: string[];
}

const DEFAULTS: Omit<WorkingCopy, 'type' | 'cameraMotion'> = {
  title: '',
  promptText: '',
  folder: '',
  tags: '',
  platform: '',
  notes: '',
  image: null,
  rating: 0,
  favorite: false,
  negativePrompt: '',
  duration: null,
  aspectRatio: null,
  motionIntensity: null,
  fps: null,
  seed: null,
  modelVersion: '',
  startFrame: null,
  endFrame: null,
  referenceImage: null,
};

/** Texts the editor shows in a field: a null there counts as empty. */
const TEXT_FIELDS = [
  'title',
  'promptText',
  'folder',
  'tags',
  'platform',
  'notes',
  'negativePrompt',
  'modelVersion',
] as const;

/**
 * The working copy of a prompt: the defaults, every field of the prompt over them (fields the
 * editor does not show pass through untouched), then the type and camera motions made valid. A
 * picture whose file is gone is no picture: the editor offers to add one, and saves without it.
 */
export function workingCopy(prompt: DeepReadonly<PromptDraft> | null | undefined): WorkingCopy {
  const copy = { ...DEFAULTS, ...prompt } as WorkingCopy;
  for (const field of TEXT_FIELDS) if (copy[field] === null) copy[field] = '';
  for (const kind of PICTURE_KINDS) if (isMissingPicture(copy[kind])) copy[kind] = null;
  copy.type = prompt?.type === 'video' ? 'video' : 'image';
  copy.cameraMotion = Array.isArray(prompt?.cameraMotion) ? [...prompt.cameraMotion] : [];
  return copy;
}

/** Whether the editor is changing a stored prompt rather than making a new one. */
export function isEditing(prompt: DeepReadonly<PromptDraft> | null | undefined): boolean {
  return typeof prompt?.id === 'string' && prompt.id !== '';
}

/** Whether switching a video prompt to an image would throw away anything the user set. */
export function hasVideoData(copy: WorkingCopy): boolean {
  return (
    copy.duration != null ||
    copy.aspectRatio != null ||
    copy.cameraMotion.length > 0 ||
    copy.motionIntensity != null ||
    copy.fps != null ||
    (copy.seed != null && copy.seed !== 0) ||
    copy.modelVersion !== '' ||
    copy.startFrame != null ||
    copy.endFrame != null ||
    copy.referenceImage != null
  );
}

/** The fields an image prompt never holds, as a video prompt's settings are cleared. */
const VIDEO_CLEARED = {
  duration: null,
  aspectRatio: null,
  motionIntensity: null,
  fps: null,
  seed: null,
  cameraMotion: [] as string[],
  modelVersion: '',
  startFrame: null,
  endFrame: null,
  referenceImage: null,
};

/** The working copy under the other type: the platform always goes, with the other type's data. */
export function switchType(copy: WorkingCopy, type: PromptType): WorkingCopy {
  if (copy.type === type) return copy;
  return type === 'video'
    ? { ...copy, type, image: null, platform: '' }
    : { ...copy, type, platform: '', ...VIDEO_CLEARED, cameraMotion: [] };
}

/**
 * The prompt text with a style preset applied: the text trimmed, a comma if anything is left,
 * then the preset's style text.
 */
export function applyStyle(promptText: string, styleText: string): string {
  const trimmed = promptText.trim();
  return trimmed === '' ? styleText : `${trimmed}, ${styleText}`;
}

/** A prompt is saved only with a title or a prompt text. */
export function canSave(copy: Pick<WorkingCopy, 'title' | 'promptText'>): boolean {
  return copy.title.trim() !== '' || copy.promptText.trim() !== '';
}

/** The editor's texts by the names its message uses. */
const NAMED_TEXTS = [
  ['title', 'the title'],
  ['promptText', 'the prompt'],
  ['negativePrompt', 'the negative prompt'],
  ['tags', 'the tags'],
  ['notes', 'the notes'],
  ['modelVersion', 'the model version'],
] as const;

/**
 * What the editor says before saving texts storage would not take in (over 1 MiB each), or
 * undefined when every text fits: "Too long to save (over 1 MiB): the notes".
 */
export function tooLongMessage(copy: WorkingCopy): string | undefined {
  const names = NAMED_TEXTS.filter(([field]) => {
    const text: unknown = copy[field];
    return typeof text === 'string' && textTooLong(text);
  }).map(([, name]) => name);
  if (names.length === 0) return undefined;
  const list =
    names.length === 1 ? names[0]! : `${names.slice(0, -1).join(', ')} and ${names.at(-1)!}`;
  return `Too long to save (over 1 MiB): ${list}`;
}

export interface DraftClock {
  now: () => number;
  newId: () => string;
}

/**
 * The record the editor hands to save: the title trimmed (or "Untitled"), an id and creation
 * time when it has none, a new update time, and the other type's fields cleared. Every other
 * text is saved as typed.
 */
export function finishPrompt(copy: WorkingCopy, clock: DraftClock): DeepReadonly<Prompt> {
  const stamp = timestamp(clock.now);
  const title = copy.title.trim();
  const record: DeepReadonly<Prompt> = {
    ...copy,
    title: title === '' ? 'Untitled' : title,
    // A tag taken from the field's list is followed by ", " for the next one; none came.
    tags: copy.tags.replace(/[\s,]+$/u, ''),
    id: typeof copy.id === 'string' && copy.id !== '' ? copy.id : clock.newId(),
    createdAt: typeof copy.createdAt === 'string' && copy.createdAt !== '' ? copy.createdAt : stamp,
    updatedAt: stamp,
  };
  if (copy.type === 'video') return { ...record, image: null };
  return { ...record, ...VIDEO_CLEARED, cameraMotion: [] };
}
