// Turns a picture made by an AI image generator into the fields of a prompt record, from the
// generation data the generator embedded in the file. Pure: it takes the file's bytes and works
// the same in the page and in tests.
//
// What is read, by where generators put it:
// - PNG text chunks: "parameters" (the Stable Diffusion web UIs' text, or JSON from some other
//   tools), "prompt" (a node-graph generator's API graph), "invokeai_metadata" and the older
//   "sd-metadata" (InvokeAI), "Description", "Comment", "Software" and "Source" (NovelAI).
// - JPEG and WebP: the EXIF UserComment, holding the same text as a "parameters" chunk.
// The node-graph editor's own "workflow" chunk is not read: its widget values are bare lists
// whose meaning depends on each node type, so it adds nothing the "prompt" chunk does not say
// more plainly, and a file with only that chunk counts as a picture without generation data.
//
// Each text is read from the file up to PICTURE_TEXT_LIMIT bytes, JSON up to JSON_VALUE_LIMIT
// values, and each field given is cut at FIELD_TEXT_LIMIT, what a record's field holds: a
// picture is read while the window waits. The reading says when any bound cut something.
import { IMAGE_PLATFORMS } from '../client/catalogues';
import { hasJpegSignature, hasWebpSignature, jpegExifBlock, webpExifBlock } from './exifBlock';
import { readExifUserComment } from './exifUserComment';
import { asObject, member, parseJsonText, type JsonText } from './jsonText';
import { generationFromNodeGraph } from './nodeGraph';
import { hasPngSignature, readPngText } from './pngChunks';
import { cutText, type PictureText } from './textLimits';
import { formatParameterLine, parseWebUiParameters, type ParameterPair } from './webUiParameters';

export type ImageMediaType = 'image/png' | 'image/jpeg' | 'image/webp';

/** Which kind of generator wrote the data, as far as the file tells. */
export type Generator = 'web-ui' | 'node-graph' | 'novelai' | 'invokeai' | 'json-parameters';

export interface GenerationData {
  generator: Generator;
  prompt: string;
  negativePrompt: string;
  /** The settings in the file's order, under the web UIs' names (Steps, Seed, Model, …). */
  parameters: readonly ParameterPair[];
  /**
   * The settings as one "Key: value, …" line: the web UIs' own line as written, for other
   * generators a line built the same way from `parameters`.
   */
  parameterLine: string;
}

/**
 * What a file is: not a picture this reader knows, or one whose structure is broken (so it would
 * not display either); a picture without generation data it can read; or a picture with it.
 * `cut` says that a bound on what is read cut what is given; on a picture without data, that a
 * text was cut, which may be what hid them.
 */
export type GenerationReading =
  | { kind: 'unreadable'; reason: string }
  | { kind: 'pictureOnly'; mediaType: ImageMediaType; cut?: true }
  | { kind: 'generation'; mediaType: ImageMediaType; data: GenerationData; cut?: true };

/** What a reader found in the file's texts, and whether any of it was cut. */
interface Found {
  data: GenerationData | undefined;
  cut: boolean;
}

const NOTHING: Found = { data: undefined, cut: false };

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

const PNG_KEYWORDS: ReadonlySet<string> = new Set([
  'parameters',
  'prompt',
  'invokeai_metadata',
  'sd-metadata',
  'Description',
  'Comment',
  'Software',
  'Source',
]);

/** The media type the bytes' signature shows, whatever the file is called. */
export function imageMediaType(bytes: Uint8Array): ImageMediaType | null {
  if (hasPngSignature(bytes)) return 'image/png';
  if (hasJpegSignature(bytes)) return 'image/jpeg';
  if (hasWebpSignature(bytes)) return 'image/webp';
  return null;
}

/**
 * Reads the generation data of a PNG, JPEG or WebP file. Never throws for any content of the
 * file; a PNG must have its chunks whole from header to end, a JPEG its segments whole up to the
 * picture data, a WebP its chunks whole, or the file is unreadable.
 */
export function readGenerationData(bytes: Uint8Array): GenerationReading {
  const mediaType = imageMediaType(bytes);
  if (mediaType === null) return { kind: 'unreadable', reason: 'Not a PNG, JPEG or WebP picture' };
  let found: Found;
  if (mediaType === 'image/png') {
    const png = readPngText(bytes, PNG_KEYWORDS);
    if (!png.ok) return { kind: 'unreadable', reason: png.reason };
    found = fromPngText(png.texts, png.cut);
  } else {
    const block = mediaType === 'image/jpeg' ? jpegExifBlock(bytes) : webpExifBlock(bytes);
    if (!block.ok) return { kind: 'unreadable', reason: block.reason };
    const comment = block.exif === undefined ? undefined : readExifUserComment(block.exif);
    found = fromParametersText(comment);
    if (comment?.cut === true) found = { ...found, cut: true };
  }
  const cut = found.cut ? ({ cut: true } as const) : {};
  return found.data === undefined
    ? { kind: 'pictureOnly', mediaType, ...cut }
    : { kind: 'generation', mediaType, data: found.data, ...cut };
}

/**
 * The data of the first reader that finds some, cut when a text it read was. When none finds
 * any, a text that was cut may have been what hid it.
 */
function fromPngText(texts: ReadonlyMap<string, string>, cutTexts: ReadonlySet<string>): Found {
  let readCut = false;
  const text = (keyword: string): PictureText | undefined => {
    const found = texts.get(keyword);
    if (found === undefined) return undefined;
    const cut = cutTexts.has(keyword);
    readCut ||= cut;
    return { text: found, cut };
  };
  const readers: (() => Found)[] = [
    () => fromJsonMetadata(text('invokeai_metadata'), 'invokeai'),
    () => fromParametersText(text('parameters')),
    () => fromNodeGraph(text('prompt')),
    () => fromNovelAi(text),
    () => fromOldInvokeAi(text('sd-metadata')),
  ];
  for (const read of readers) {
    readCut = false;
    const found = read();
    if (found.data !== undefined) return readCut ? { ...found, cut: true } : found;
  }
  return { data: undefined, cut: cutTexts.size > 0 };
}

/** JSON from a picture's text, parsed up to its bound (see parseJsonText). */
function jsonOf(source: PictureText | undefined): JsonText | undefined {
  return source === undefined ? undefined : parseJsonText(source.text, source.cut);
}

/**
 * The data, unless it has nothing in it, each text cut to what a record's field holds. `cut`
 * says that the reader cut something already.
 */
function generation(
  generator: Generator,
  prompt: string,
  negativePrompt: string,
  parameters: readonly ParameterPair[],
  parameterLine = formatParameterLine(parameters),
  cut = false,
): Found {
  if (prompt === '' && negativePrompt === '' && parameters.length === 0) return NOTHING;
  let fieldsCut = false;
  const field = (text: string) => {
    const kept = cutText(text);
    if (kept !== text) fieldsCut = true;
    return kept;
  };
  const data: GenerationData = {
    generator,
    prompt: field(prompt),
    negativePrompt: field(negativePrompt),
    parameters: parameters.map(([key, value]) => [field(key), field(value)] as const),
    parameterLine: field(parameterLine),
  };
  return { data, cut: cut || fieldsCut };
}

/** A "parameters" text: the web UIs' lines, or JSON from tools that write that instead. */
function fromParametersText(source: PictureText | undefined): Found {
  const text = source?.text;
  if (text === undefined || text.trim() === '') return NOTHING;
  if (text.trimStart().startsWith('{')) {
    const json = jsonOf(source);
    if (json !== undefined) return fromJsonMetadata(json, 'json-parameters');
  }
  const parsed = parseWebUiParameters(text);
  return generation(
    'web-ui',
    parsed.prompt,
    parsed.negativePrompt,
    parsed.parameters,
    parsed.parameterLine,
    parsed.cut === true,
  );
}

function fromNodeGraph(source: PictureText | undefined): Found {
  const json = jsonOf(source);
  if (json === undefined) return NOTHING;
  const graph = generationFromNodeGraph(json.value, (n) => json.numberText(n));
  if (graph === null) return NOTHING;
  const { prompt, negativePrompt, parameters } = graph;
  const cut = json.cut === true || graph.cut === true;
  return generation('node-graph', prompt, negativePrompt, parameters, undefined, cut);
}

/** The settings that are present, as text, in the order given. */
function settingPairs(json: JsonText, settings: readonly [string, unknown][]): ParameterPair[] {
  const pairs: ParameterPair[] = [];
  for (const [key, value] of settings) {
    if (typeof value === 'number' && Number.isFinite(value))
      pairs.push([key, json.numberText(value)]);
    else if (typeof value === 'string' && value.trim() !== '') pairs.push([key, value.trim()]);
  }
  return pairs;
}

function textMember(object: Record<string, unknown> | undefined, name: string): string {
  const value = member(object, name);
  return typeof value === 'string' ? value.trim() : '';
}

function sizeOf(object: Record<string, unknown>): string | undefined {
  const width = member(object, 'width');
  const height = member(object, 'height');
  return typeof width === 'number' && typeof height === 'number' ? `${width}x${height}` : undefined;
}

/** A prompt given as text, or as InvokeAI 2's list of { prompt, weight } parts. */
function promptOf(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (!Array.isArray(value)) return '';
  return value
    .map((part) => textMember(asObject(part), 'prompt'))
    .filter((part) => part !== '')
    .join(', ');
}

function modelName(value: unknown): unknown {
  const model = asObject(value);
  if (model === undefined) return value;
  return member(model, 'model_name') ?? member(model, 'name');
}

/**
 * JSON generation metadata: InvokeAI's, or the JSON some tools write as "parameters". The names
 * vary a little between tools and versions; the common ones are read.
 */
function fromJsonMetadata(source: PictureText | JsonText | undefined, generator: Generator): Found {
  const json = source !== undefined && 'text' in source ? jsonOf(source) : source;
  const object = asObject(json?.value);
  if (json === undefined || object === undefined) return NOTHING;
  const field = (...names: string[]) =>
    names.map((name) => member(object, name)).find((value) => value !== undefined);
  const prompt = promptOf(field('positive_prompt', 'prompt'));
  const negativePrompt = promptOf(field('negative_prompt', 'negativePrompt'));
  const parameters = settingPairs(json, [
    ['Steps', field('steps')],
    ['Sampler', field('sampler', 'sampler_name')],
    ['Scheduler', field('scheduler')],
    ['CFG scale', field('cfg_scale', 'guidance_scale', 'cfg')],
    ['Seed', field('seed')],
    ['Size', sizeOf(object)],
    ['Model', modelName(field('model', 'base_model', 'model_weights'))],
  ]);
  return generation(generator, prompt, negativePrompt, parameters, undefined, json.cut === true);
}

/** InvokeAI 2's "sd-metadata": the settings sit in `image`, the model's name beside it. */
function fromOldInvokeAi(source: PictureText | undefined): Found {
  const json = jsonOf(source);
  const object = asObject(json?.value);
  const image = asObject(member(object, 'image'));
  if (json === undefined || image === undefined) return NOTHING;
  const merged = { model_weights: member(object, 'model_weights'), ...image };
  return fromJsonMetadata({ ...json, value: merged }, 'invokeai');
}

const NOVELAI = 'novelai';

/**
 * NovelAI: the prompt in "Description", the settings as JSON in "Comment" (with the negative
 * prompt as `uc`), "Software" saying NovelAI and "Source" naming the model.
 */
function fromNovelAi(text: (keyword: string) => PictureText | undefined): Found {
  const json = jsonOf(text('Comment'));
  const comment = asObject(json?.value);
  // Only the start is lower-cased: the chunk may hold megabytes.
  const software = (text('Software')?.text ?? '').trimStart().slice(0, NOVELAI.length);
  if (!software.toLowerCase().startsWith(NOVELAI) && member(comment, 'uc') === undefined) {
    return NOTHING;
  }
  const prompt = (text('Description')?.text ?? '').trim() || textMember(comment, 'prompt');
  const parameters =
    json === undefined || comment === undefined
      ? []
      : settingPairs(json, [
          ['Steps', member(comment, 'steps')],
          ['Sampler', member(comment, 'sampler')],
          ['CFG scale', member(comment, 'scale')],
          ['Seed', member(comment, 'seed')],
          ['Size', sizeOf(comment)],
        ]);
  const source = (text('Source')?.text ?? '').trim();
  if (source !== '') parameters.push(['Model', source]);
  const cut = json?.cut === true;
  return generation('novelai', prompt, textMember(comment, 'uc'), parameters, undefined, cut);
}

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
  return {
    type: 'image',
    title: titleFromFileName(fileName),
    promptText: data?.prompt ?? '',
    negativePrompt: data?.negativePrompt ?? '',
    seed: seedOf(value('Seed')),
    modelVersion: value('Model') ?? '',
    platform: data === undefined ? '' : PLATFORMS[data.generator],
    notes: data?.parameterLine ?? '',
  };
}
