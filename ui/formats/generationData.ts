// Turns a picture made by an AI image generator into the fields of a prompt record, from the
// generation data the generator embedded in the file. Pure: it takes the file's bytes and works
// the same in the page and in tests.
//
// Where generators put it, and who reads it:
// - PNG text chunks: "parameters" (the Stable Diffusion web UIs' text, or JSON), "prompt" and
//   "workflow" (a node-graph generator's graphs), "invokeai_metadata", "sd-metadata" and "Dream"
//   (InvokeAI, new and old), "Description", "Comment", "Software" and "Source" (NovelAI; a
//   Description alone is Midjourney's), one chunk per setting (Easy Diffusion), and XMP.
// - JPEG and WebP: the EXIF UserComment (a web UI's text, or JSON in any of jsonMetadata's
//   shapes), the IFD0 text tags ("prompt:{…}" and "workflow:{…}" from the node-graph UI's WebP
//   save), and XMP (dc:description, exif:UserComment).
// - A PNG's alpha channel (NovelAI, "stealth" PNG info), read only when nothing else is found.
// Data that none of them understands goes, raw, into the notes (unreadNotes).
//
// Each text is read from the file up to PICTURE_TEXT_LIMIT bytes, JSON up to JSON_VALUE_LIMIT
// values, and each field given is cut at FIELD_TEXT_LIMIT, what a record's field holds: a
// picture is read while the window waits. The reading says when any bound cut something.
import { readAlphaChannelText } from './alphaChannelText';
import { fromDreamText, fromMidjourneyText } from './commandLineTexts';
import { hasJpegSignature, hasWebpSignature, jpegExifBlock, webpExifBlock } from './exifBlock';
import { readExifTexts } from './exifUserComment';
import {
  NOTHING,
  generation,
  withCut,
  type Found,
  type GenerationData,
  type Generator,
} from './foundGeneration';
import {
  fromJsonMetadata,
  fromNovelAiSettings,
  isNovelAiSettings,
  resourceModelName,
} from './jsonMetadata';
import { asObject, member, parseJsonText, type JsonText } from './jsonText';
import { hasPngSignature, readPngText } from './pngChunks';
import type { PictureText } from './textLimits';
import { fromUnreadTexts, type PlacedText } from './unreadNotes';
import { parseWebUiParameters, type ParameterPair } from './webUiParameters';
import { readXmpProperties } from './xmpPacket';

export type { GenerationData, Generator } from './foundGeneration';

export type ImageMediaType = 'image/png' | 'image/jpeg' | 'image/webp';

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

/** The media type the bytes' signature shows, whatever the file is called. */
export function imageMediaType(bytes: Uint8Array): ImageMediaType | null {
  if (hasPngSignature(bytes)) return 'image/png';
  if (hasJpegSignature(bytes)) return 'image/jpeg';
  if (hasWebpSignature(bytes)) return 'image/webp';
  return null;
}

/**
 * A file's texts by name: PNG keywords, "UserComment" and IFD0 tag names from EXIF, the keys of
 * "key:{…}" IFD0 texts, XMP property names. Each knows where it was, for unread notes.
 */
class Texts {
  private readonly texts = new Map<string, PictureText & { where: string }>();
  /** Set once a text that was cut has been read. */
  readCut = false;

  add(name: string, text: PictureText, where: string): void {
    if (!this.texts.has(name)) this.texts.set(name, { ...text, where });
  }

  get(name: string): PictureText | undefined {
    const text = this.texts.get(name);
    if (text?.cut === true) this.readCut = true;
    return text;
  }

  text(name: string): string {
    return this.get(name)?.text ?? '';
  }

  has(name: string): boolean {
    return this.texts.has(name);
  }

  get size(): number {
    return this.texts.size;
  }

  /** Every text with the place it was found, in the order added. */
  placed(): PlacedText[] {
    return [...this.texts.values()].map(({ where, text }) => ({ where, text }));
  }

  names(): string[] {
    return [...this.texts.keys()];
  }
}

/** The XMP packet's properties as texts. */
function addXmp(texts: Texts, packet: string | undefined): void {
  if (packet === undefined) return;
  for (const { name, text } of readXmpProperties(packet)) {
    texts.add(name, { text, cut: false }, `the XMP ${name}`);
  }
}

const utf8 = new TextDecoder('utf-8');

/** The texts of a JPEG's or WebP's EXIF block and XMP packet. */
function exifTexts(exif: Uint8Array | undefined, xmp: Uint8Array | undefined): Texts {
  const texts = new Texts();
  if (exif !== undefined) {
    const { userComment, tags } = readExifTexts(exif);
    if (userComment !== undefined && userComment.text.trim() !== '') {
      texts.add('UserComment', userComment, 'the EXIF UserComment');
    }
    for (const [name, text] of tags) {
      // "prompt:{…}", "workflow:{…}": a key and its JSON, one to a tag.
      const keyed = /^([A-Za-z_][\w-]{0,40}):\s*[{[]/.exec(text.text);
      if (keyed !== null) {
        const key = keyed[1] as string;
        texts.add(key, { ...text, text: text.text.slice(key.length + 1) }, `the EXIF ${name}`);
      } else {
        texts.add(name, text, `the EXIF ${name}`);
      }
    }
  }
  addXmp(texts, xmp === undefined ? undefined : utf8.decode(xmp.subarray(0, PICTURE_XMP_LIMIT)));
  return texts;
}

/** The most bytes of an XMP packet decoded; real ones hold kilobytes. */
const PICTURE_XMP_LIMIT = 4 * 1024 * 1024;

/**
 * Reads the generation data of a PNG, JPEG or WebP file. Never throws for any content of the
 * file; a PNG must have its chunks whole from header to end, a JPEG its segments whole up to the
 * picture data, a WebP its chunks whole, or the file is unreadable.
 */
export function readGenerationData(bytes: Uint8Array): GenerationReading {
  const mediaType = imageMediaType(bytes);
  if (mediaType === null) return { kind: 'unreadable', reason: 'Not a PNG, JPEG or WebP picture' };
  let texts: Texts;
  let cutTexts = false;
  if (mediaType === 'image/png') {
    const png = readPngText(bytes, 'all');
    if (!png.ok) return { kind: 'unreadable', reason: png.reason };
    texts = new Texts();
    for (const [keyword, text] of png.texts) {
      if (keyword === 'XML:com.adobe.xmp') addXmp(texts, text);
      else texts.add(keyword, { text, cut: png.cut.has(keyword) }, `the PNG text "${keyword}"`);
    }
    cutTexts = png.cut.size > 0;
  } else {
    const block = mediaType === 'image/jpeg' ? jpegExifBlock(bytes) : webpExifBlock(bytes);
    if (!block.ok) return { kind: 'unreadable', reason: block.reason };
    texts = exifTexts(block.exif, block.xmp);
  }
  let found = fromTexts(texts);
  // A text or its JSON cut at a bound, in which no reader found data, may be what hid it: a
  // reading that falls back to the notes, or to none, says so.
  const missed = found.data === undefined && (cutTexts || found.cut);
  if (found.data === undefined && mediaType === 'image/png') found = fromAlphaChannel(bytes);
  if (found.data === undefined) found = withCut(fromUnreadTexts(texts.placed()), missed);
  const cutMark = found.cut ? ({ cut: true } as const) : {};
  return found.data === undefined
    ? { kind: 'pictureOnly', mediaType, ...cutMark }
    : { kind: 'generation', mediaType, data: found.data, ...cutMark };
}

/** JSON from a picture's text, parsed up to its bound (see parseJsonText). */
function jsonOf(source: PictureText | undefined): JsonText | undefined {
  return source === undefined ? undefined : parseJsonText(source.text, source.cut);
}

/** Whether a text starts as JSON does. */
function looksLikeJson(text: string | undefined): boolean {
  return text !== undefined && /^\s*[{[]/.test(text);
}

/**
 * A web UI's text whose values a saver left as placeholders ("unknown", nothing), as a
 * node-graph saver node writes when its inputs are not wired: the graph beside it knows better.
 */
function holdsPlaceholders(data: GenerationData): boolean {
  const placeholder = (text: string) => /^(unknown|none|undefined|null)?$/i.test(text.trim());
  const unknown = data.parameters.filter(([, value]) => placeholder(value)).length;
  return placeholder(data.prompt) || unknown >= 2;
}

/**
 * A web UI's text, or JSON in any of the shapes jsonMetadata reads. A text from a place that
 * holds other descriptions too (`needsSettings`) counts only with a settings line or a negative.
 */
function fromParametersText(
  source: PictureText | undefined,
  generator: Generator,
  needsSettings = false,
): Found {
  const text = source?.text;
  if (text === undefined || text.trim() === '') return NOTHING;
  if (looksLikeJson(text)) {
    const json = jsonOf(source);
    if (json !== undefined) return withCut(fromJsonMetadata(json, generator), json.cut);
  }
  const parsed = parseWebUiParameters(text);
  if (needsSettings && parsed.parameters.length === 0 && parsed.negativePrompt === '') {
    return NOTHING;
  }
  const parameters = civitaiModel(parsed.parameters);
  return generation(
    'web-ui',
    parsed.prompt,
    parsed.negativePrompt,
    parameters,
    parsed.parameterLine,
    parsed.cut === true,
  );
}

/**
 * A hosted service's web UI text names the checkpoint by its resource list ("Civitai resources:
 * [{"type":"checkpoint","modelName":…}]"): that name is the model, over a file name or id.
 */
function civitaiModel(parameters: readonly ParameterPair[]): readonly ParameterPair[] {
  const resources = parameters.find(([key]) => key === 'Civitai resources')?.[1];
  const name =
    resources === undefined ? undefined : resourceModelName(parseJsonText(resources)?.value);
  if (name === undefined) return parameters;
  const others = parameters.filter(([key]) => key !== 'Model');
  return [...others, ['Model', name]];
}

/** The node graph of the texts: the API graph, else the editor's workflow converted. */
function fromGraphTexts(texts: Texts): Found {
  let cut = false;
  for (const name of ['prompt', 'workflow']) {
    const text = texts.get(name);
    if (!looksLikeJson(text?.text)) continue;
    const json = jsonOf(text);
    if (json === undefined) continue;
    cut ||= json.cut === true;
    const wrapped = name === 'workflow' ? { ...json, value: { workflow: json.value } } : json;
    const found = fromJsonMetadata(wrapped, 'node-graph');
    if (found.data?.generator === 'node-graph') return withCut(found, text?.cut);
  }
  return withCut(NOTHING, cut);
}

/** NovelAI: the prompt in "Description", the settings as JSON in "Comment", "Software", "Source". */
function fromNovelAi(texts: Texts): Found {
  const json = looksLikeJson(texts.get('Comment')?.text) ? jsonOf(texts.get('Comment')) : undefined;
  // Only the start is lower-cased: the text may hold megabytes.
  const software = texts.text('Software').trimStart().slice(0, 7).toLowerCase();
  if (software !== 'novelai' && !isNovelAiSettings(json?.value)) return NOTHING;
  return fromNovelAiSettings(json, texts.text('Description'), texts.text('Source'));
}

/** Settings written one to a PNG text chunk ("prompt", "negative_prompt", "seed"…). */
function fromTextPerSetting(texts: Texts): Found {
  const prompt = texts.text('prompt');
  if (prompt === '' || looksLikeJson(prompt) || texts.size < 2) return NOTHING;
  const object: Record<string, unknown> = {};
  for (const name of texts.names()) object[name] = texts.text(name);
  return fromJsonMetadata({ value: object, numberText: String }, 'json-parameters');
}

/** The older InvokeAI's "sd-metadata": the settings sit in `image`, the model's name beside it. */
function fromOldInvokeAi(source: PictureText | undefined): Found {
  const json = jsonOf(source);
  const object = asObject(json?.value);
  const image = asObject(member(object, 'image'));
  if (json === undefined || image === undefined) return NOTHING;
  const merged = { model_weights: member(object, 'model_weights'), ...image };
  return fromJsonMetadata({ ...json, value: merged }, 'invokeai');
}

/**
 * A web UI's text, unless it holds placeholders where a graph beside it (a saver node's inputs
 * left unwired) has the real values.
 */
function orGraph(texts: Texts, found: Found): Found {
  if (found.data?.generator !== 'web-ui' || !holdsPlaceholders(found.data)) return found;
  const graph = fromGraphTexts(texts);
  return graph.data === undefined ? found : graph;
}

/**
 * The first reader to find data, cut when a text it read was; without data, cut when a reader
 * met a text or JSON cut at a bound.
 */
function fromTexts(texts: Texts): Found {
  const readers: (() => Found)[] = [
    () => fromParametersText(texts.get('invokeai_metadata'), 'invokeai'),
    () => orGraph(texts, fromParametersText(texts.get('parameters'), 'json-parameters')),
    () => fromGraphTexts(texts),
    () => orGraph(texts, fromParametersText(texts.get('UserComment'), 'json-parameters')),
    () => fromNovelAi(texts),
    () => fromOldInvokeAi(texts.get('sd-metadata')),
    () => fromDreamText(texts.text('Dream')),
    () => fromParametersText(texts.get('exif:UserComment'), 'json-parameters', true),
    () => fromMidjourneyText(texts.text('Description') || texts.text('dc:description')),
    () => fromParametersText(texts.get('dc:description'), 'json-parameters', true),
    () => fromParametersText(texts.get('ImageDescription'), 'json-parameters', true),
    () => fromTextPerSetting(texts),
  ];
  // Whether a reader that found nothing read a text, or JSON, that a bound cut.
  let cut = false;
  for (const read of readers) {
    texts.readCut = false;
    const found = read();
    if (found.data !== undefined) return withCut(found, texts.readCut);
    cut ||= found.cut || texts.readCut;
  }
  return withCut(NOTHING, cut);
}

/** Data hidden in a PNG's alpha channel: NovelAI's JSON, or a web UI's text. */
function fromAlphaChannel(bytes: Uint8Array): Found {
  const hidden = readAlphaChannelText(bytes);
  if (hidden.kind !== 'text') return NOTHING;
  const source: PictureText = { text: hidden.text, cut: hidden.cut };
  const json = looksLikeJson(hidden.text) ? jsonOf(source) : undefined;
  const object = asObject(json?.value);
  if (json !== undefined && object !== undefined && typeof member(object, 'Comment') === 'string') {
    const texts = new Texts();
    for (const name of ['Description', 'Comment', 'Software', 'Source']) {
      const value = member(object, name);
      if (typeof value === 'string')
        texts.add(name, { text: value, cut: false }, 'the alpha channel');
    }
    const found = fromNovelAi(texts);
    if (found.data !== undefined) return withCut(found, hidden.cut);
  }
  return withCut(fromParametersText(source, 'json-parameters'), hidden.cut);
}
