// What a generation-data reader found in a picture's texts, and the one way to make it: every
// reader gives its prompts and settings through `generation`, which cuts each text to what a
// record's field holds and says when it did.
import { cutText } from './textLimits';
import type { JsonText } from './jsonText';
import { formatParameterLine, type ParameterPair } from './webUiParameters';

/** Which kind of generator wrote the data, as far as the file tells. */
export type Generator =
  'web-ui' | 'node-graph' | 'novelai' | 'invokeai' | 'json-parameters' | 'midjourney' | 'unread';

export interface GenerationData {
  generator: Generator;
  prompt: string;
  negativePrompt: string;
  /** The settings in the file's order, under the web UIs' names (Steps, Seed, Model, …). */
  parameters: readonly ParameterPair[];
  /**
   * The settings as one "Key: value, …" line: the web UIs' own line as written, for other
   * generators a line built the same way from `parameters`. For data the readers could not
   * read ('unread'), the raw text under a line that says where it came from.
   */
  parameterLine: string;
  /** The API node graph the data was traced from, for choosing its fields by hand. */
  graph?: JsonText;
}

/** What a reader found, and whether any of it was cut. */
export interface Found {
  data: GenerationData | undefined;
  cut: boolean;
}

export const NOTHING: Found = { data: undefined, cut: false };

/**
 * The data, unless it has nothing in it, each text cut to what a record's field holds. `cut`
 * says that the reader cut something already.
 */
export function generation(
  generator: Generator,
  prompt: string,
  negativePrompt: string,
  parameters: readonly ParameterPair[],
  parameterLine = formatParameterLine(parameters),
  cut = false,
): Found {
  if (prompt === '' && negativePrompt === '' && parameters.length === 0 && parameterLine === '') {
    return NOTHING;
  }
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

/** The same finding with a cut added when `cut`. */
export function withCut(found: Found, cut: boolean | undefined): Found {
  return cut === true && !found.cut ? { ...found, cut: true } : found;
}
