// A picture's generation data as the fields of a new image prompt: the prompts, the seed, the
// model, the platform of the generator, and the settings line as notes. Kept apart from reading
// the file, which knows nothing of records.
import { IMAGE_PLATFORMS } from '../model/catalogues';
import type { GenerationData, Generator } from './foundGeneration';

/** The prompt fields that a picture's generation data gives; the caller adds id, times, image. */
export type GenerationPromptFields = {
  type: 'image';
  title: string;
  promptText: string;
  negativePrompt: string;
  seed: number | null;
  modelVersion: string;
  platform: string;
  notes: string;
};

const STABLE_DIFFUSION = 'Stable Diffusion';

/** A platform name, if the image platform list offers it; otherwise none. */
function listedPlatform(name: string): string {
  return IMAGE_PLATFORMS.includes(name) ? name : '';
}

/**
 * The platform each generator stands for. The web UIs, node-graph tools, InvokeAI and the tools
 * that write a JSON "parameters" chunk are all Stable Diffusion front ends; NovelAI runs its own
 * models and is named only if the platform list has it.
 */
const PLATFORMS: Readonly<Record<Generator, string>> = {
  'web-ui': STABLE_DIFFUSION,
  'node-graph': STABLE_DIFFUSION,
  invokeai: STABLE_DIFFUSION,
  'json-parameters': STABLE_DIFFUSION,
  novelai: listedPlatform('NovelAI'),
  midjourney: listedPlatform('Midjourney'),
  unread: '',
};

/**
 * The title a file gives: its name without the last extension, trimmed; "Untitled" when that
 * leaves nothing, as the editor saves an empty title. A leading dot starts no extension.
 */
export function titleFromFileName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const title = (dot > 0 ? fileName.slice(0, dot) : fileName).trim();
  return title === '' ? 'Untitled' : title;
}

/**
 * A seed the record can hold: a whole number within the exactly representable range. Larger
 * seeds (node-graph seeds go up to 2^64) would be rounded to another seed, so they give null and
 * stay, exactly as written, in the notes.
 */
function seedOf(text: string | undefined): number | null {
  if (text === undefined || !/^-?\d+$/.test(text)) return null;
  const seed = Number(text);
  return Number.isSafeInteger(seed) ? seed : null;
}

/**
 * The fields of a new image prompt for a picture file: the prompts, the seed, the model, the
 * platform, and the whole settings line as notes. Without data only the title is set.
 */
export function promptFieldsFromGeneration(
  data: GenerationData | undefined,
  fileName: string,
): GenerationPromptFields {
  const value = (key: string) => data?.parameters.find(([name]) => name === key)?.[1];
  // A saver node left unwired writes "unknown" for the model it was not told.
  const model = value('Model') ?? '';
  return {
    type: 'image',
    title: titleFromFileName(fileName),
    promptText: data?.prompt ?? '',
    negativePrompt: data?.negativePrompt ?? '',
    seed: seedOf(value('Seed')),
    modelVersion: /^(unknown|none)$/i.test(model) ? '' : model,
    platform: data === undefined ? '' : PLATFORMS[data.generator],
    notes: data?.parameterLine ?? '',
  };
}
