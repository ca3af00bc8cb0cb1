// A generator's parameters, pasted as a web UI's whole block or read from a picture, split into
// the editor's fields on the user's word, and put back as they were on a second word. Pure, so
// the editor only wires it to its bar.

import { IMAGE_PLATFORMS, VIDEO_PLATFORMS } from '../model/catalogues';
import type { GenerationPromptFields } from '../formats/promptFields';
import { parseWebUiParameters, type WebUiParameters } from '../formats/webUiParameters';
import type { WorkingCopy } from './promptDraft';

/** What a fill may write: the shape the picture reader gives, so its fields go in directly. */
export type ParameterFields = Pick<
  GenerationPromptFields,
  'promptText' | 'negativePrompt' | 'seed' | 'modelVersion' | 'notes' | 'platform'
>;

/** Where a pasted block stands in the prompt text, so the fill replaces only it. */
export interface PastedText {
  text: string;
  at: number;
}

/** The fields a fill wrote, as they were before it: what Undo puts back. */
export type FillUndo = Partial<WorkingCopy>;

/**
 * What a paste put into a text field: the field's text before, the selection the paste replaced
 * (from `start` to `end`), and the text after. Null when the text after is not the one before
 * with that selection replaced, as when something else changed the field.
 */
export function pastedInto(before: string, start: number, end: number, after: string) {
  const keptEnd = before.length - end;
  const insertedEnd = after.length - keptEnd;
  if (insertedEnd < start || !after.startsWith(before.slice(0, start))) return null;
  if (!after.endsWith(before.slice(end))) return null;
  return { text: after.slice(start, insertedEnd), at: start } satisfies PastedText;
}

/**
 * The most pairs a settings line that names no seed needs to count as one. Two keyed pieces
 * happen in ordinary prose ("Steps: 3, Mood: calm"); the web UIs write a dozen or more.
 */
const PAIRS_WITHOUT_SEED = 3;

/**
 * The parts of a text that is a web UI's whole parameters block, or null: prompt lines, an
 * optional "Negative prompt:" part, and last a settings line that begins with a number of steps
 * and names a seed or several other settings. A prompt that merely holds commas and colons is
 * not one, nor a text with lines after its settings (a block pasted into the middle of notes).
 */
export function wholeParametersBlock(text: string): WebUiParameters | null {
  const parsed = parseWebUiParameters(text);
  if (parsed.prompt === '' || parsed.parameterLine === '') return null;
  if (parsed.parameterLine.includes('\n')) return null;
  const [first] = parsed.parameters;
  if (first === undefined || first[0] !== 'Steps' || !/^\d+$/.test(first[1])) return null;
  const namesSeed = parsed.parameters.some(([key]) => key === 'Seed');
  return namesSeed || parsed.parameters.length >= PAIRS_WITHOUT_SEED ? parsed : null;
}

/**
 * A seed the record can hold: a whole number that a double keeps exactly. A larger one would be
 * stored as a different seed; it stays, as written, in the settings line of the notes.
 */
function seedOf(text: string | undefined): number | null {
  if (text === undefined || !/^-?\d+$/.test(text)) return null;
  const seed = Number(text);
  return Number.isSafeInteger(seed) ? seed : null;
}

/**
 * The fields of a pasted block. The platform is left out: the block does not say which web UI
 * wrote it, and the user chose the platform the prompt is for.
 */
export function fieldsFromParameters(parameters: WebUiParameters): ParameterFields {
  const value = (key: string) => parameters.parameters.find(([name]) => name === key)?.[1];
  return {
    promptText: parameters.prompt,
    negativePrompt: parameters.negativePrompt,
    seed: seedOf(value('Seed')),
    modelVersion: value('Model') ?? '',
    notes: parameters.parameterLine,
    platform: '',
  };
}

/** The notes with the settings line after what they hold, once: a second fill adds no copy. */
function notesWith(notes: string, line: string): string {
  if (line === '' || notes.includes(line)) return notes;
  const kept = notes.trimEnd();
  return kept === '' ? line : `${kept}\n\n${line}`;
}

/** The prompt text with the pasted block, where it still stands, replaced by its prompt part. */
function promptTextWith(promptText: string, prompt: string, pasted: PastedText | undefined) {
  if (pasted === undefined || !promptText.startsWith(pasted.text, pasted.at)) return prompt;
  return promptText.slice(0, pasted.at) + prompt + promptText.slice(pasted.at + pasted.text.length);
}

/**
 * The working copy with the fields filled, and what Undo needs to put them back.
 *
 * The prompt and its negative are written together, as the generator used them: a source without
 * a negative prompt had none. The seed, the model and the platform are written only where the
 * source names them (the platform only into a copy without one, and only one of the copy's
 * type), so a setting the source does not know is not wiped. The settings line goes after the
 * notes, which may hold the user's own words.
 */
export function fillFields(
  copy: WorkingCopy,
  fields: ParameterFields,
  pasted?: PastedText,
): { copy: WorkingCopy; undo: FillUndo } {
  const changes: Partial<WorkingCopy> = {};
  if (fields.promptText !== '' || fields.negativePrompt !== '') {
    changes.promptText = promptTextWith(copy.promptText, fields.promptText, pasted);
    changes.negativePrompt = fields.negativePrompt;
  }
  if (fields.seed !== null) changes.seed = fields.seed;
  if (fields.modelVersion !== '') changes.modelVersion = fields.modelVersion;
  changes.notes = notesWith(copy.notes, fields.notes);
  const platforms = copy.type === 'video' ? VIDEO_PLATFORMS : IMAGE_PLATFORMS;
  if (copy.platform === '' && platforms.includes(fields.platform)) {
    changes.platform = fields.platform;
  }
  const undo: FillUndo = {};
  for (const key of Object.keys(changes) as (keyof WorkingCopy)[]) {
    if (changes[key] !== copy[key]) Object.assign(undo, { [key]: copy[key] });
  }
  return { copy: { ...copy, ...changes }, undo };
}

/** The copy with every field the fill wrote as it was just before; later changes elsewhere stay. */
export function undoFill(copy: WorkingCopy, undo: FillUndo): WorkingCopy {
  return { ...copy, ...undo };
}
