// A node graph's fields offered for choosing by hand: where the tracer cannot tell which text is
// the prompt (a workflow of custom nodes, two prompts merged), the person picks the prompt, the
// negative, the seed and the model among the graph's values. The choice is kept for graphs of
// the same shape, a fingerprint of node classes and links that leaves every value out, so the
// next picture of that workflow follows it whatever its prompt says.
import { compareNodeIds } from './nodeGraph';
import { asObject, member, type JsonText } from './jsonText';

/** One value of the graph: a node's input that holds text or a number. */
export interface GraphField {
  /** "node id.input name": what a choice remembers. */
  key: string;
  node: string;
  /** The node's title in the editor, else its class. */
  title: string;
  classType: string;
  input: string;
  value: string;
}

export interface GraphCandidates {
  fingerprint: string;
  /** Text values that may be a prompt, in node order. */
  texts: GraphField[];
  seeds: GraphField[];
  models: GraphField[];
}

/** The field keys a person chose for each of the prompt's fields; any may be left unchosen. */
export interface GraphChoice {
  prompt?: string;
  negativePrompt?: string;
  seed?: string;
  model?: string;
}

/** The values a choice picks out of a graph; a key the graph lacks gives nothing. */
export type ChosenFields = Partial<Record<keyof GraphChoice, string>>;

/** Inputs that hold a setting's name rather than text. */
const NOT_TEXT: ReadonlySet<string> = new Set([
  'sampler_name',
  'scheduler',
  'filename_prefix',
  'upscale_method',
  'weight_dtype',
  'add_noise',
  'return_with_leftover_noise',
  'control_after_generate',
  'crop',
  'delimiter',
  'separator',
  'image',
  'type',
  'mode',
  'format',
]);

const MODEL_INPUTS: ReadonlySet<string> = new Set([
  'ckpt_name',
  'unet_name',
  'base_ckpt_name',
  'model_name',
]);

const MODEL_FILE = /\.(safetensors|ckpt|pt|pth|bin|gguf|sft)$/i;
const TEXT_INPUT = /text|prompt|string|value|caption|positive|negative/i;

/** The most values offered: a real graph has tens of texts; a list of thousands helps no one. */
const MAX_GRAPH_FIELDS = 500;

/** 32-bit FNV-1a of the text from `seed`, as 8 hex digits. */
function fnv1a(text: string, seed: number): string {
  let hash = seed >>> 0;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

function isLink(value: unknown): value is [string | number, number] {
  return (
    Array.isArray(value) &&
    value.length === 2 &&
    (typeof value[0] === 'string' || typeof value[0] === 'number') &&
    typeof value[1] === 'number'
  );
}

interface Node {
  id: string;
  classType: string;
  title: string;
  inputs: Record<string, unknown>;
}

function nodesOf(graph: unknown): Node[] {
  const object = asObject(graph);
  if (object === undefined) return [];
  const nodes: Node[] = [];
  for (const id of Object.keys(object)) {
    const node = asObject(object[id]);
    const classType = member(node, 'class_type');
    if (typeof classType !== 'string') continue;
    const title = member(asObject(member(node, '_meta')), 'title');
    nodes.push({
      id,
      classType,
      title: typeof title === 'string' && title.trim() !== '' ? title.trim() : classType,
      inputs: asObject(member(node, 'inputs')) ?? {},
    });
  }
  return nodes.sort((a, b) => compareNodeIds(a.id, b.id));
}

/**
 * The shape of a graph: each node's id and class, and each link's ends, in a fixed order; the
 * values (prompts, seeds, file names) do not count, so every picture of one workflow shares it.
 */
export function graphFingerprint(graph: unknown): string {
  const parts: string[] = [];
  for (const node of nodesOf(graph)) {
    const links: string[] = [];
    for (const name of Object.keys(node.inputs).sort()) {
      const value = node.inputs[name];
      if (isLink(value)) links.push(`${name}<${String(value[0])}.${value[1]}`);
    }
    parts.push(`${node.id}:${node.classType}(${links.join(',')})`);
  }
  const shape = parts.join(';');
  return `${fnv1a(shape, 0x811c9dc5)}${fnv1a(shape, 0x01000193)}`;
}

/** The graph's values that may be chosen as a prompt, a seed or a model, in node order. */
export function graphCandidates(graph: JsonText): GraphCandidates {
  const texts: GraphField[] = [];
  const seeds: GraphField[] = [];
  const models: GraphField[] = [];
  for (const node of nodesOf(graph.value)) {
    for (const input of Object.keys(node.inputs)) {
      const raw = node.inputs[input];
      const field = (value: string): GraphField => ({
        key: `${node.id}.${input}`,
        node: node.id,
        title: node.title,
        classType: node.classType,
        input,
        value,
      });
      if (/seed/i.test(input) && typeof raw === 'number' && Number.isInteger(raw)) {
        if (seeds.length < MAX_GRAPH_FIELDS) seeds.push(field(graph.numberText(raw)));
        continue;
      }
      if (typeof raw !== 'string' || raw.trim() === '' || NOT_TEXT.has(input)) continue;
      if (MODEL_INPUTS.has(input) || MODEL_FILE.test(raw)) {
        if (MODEL_INPUTS.has(input) && models.length < MAX_GRAPH_FIELDS) models.push(field(raw));
        continue;
      }
      if ((TEXT_INPUT.test(input) || /\s/.test(raw.trim())) && texts.length < MAX_GRAPH_FIELDS) {
        texts.push(field(raw.trim()));
      }
    }
  }
  return { fingerprint: graphFingerprint(graph.value), texts, seeds, models };
}

/** The values a choice picks out of the candidates of a graph of the same shape. */
export function chosenFields(candidates: GraphCandidates, choice: GraphChoice): ChosenFields {
  const find = (fields: readonly GraphField[], key: string | undefined) =>
    key === undefined ? undefined : fields.find((field) => field.key === key)?.value;
  const chosen: ChosenFields = {};
  const prompt = find(candidates.texts, choice.prompt);
  const negativePrompt = find(candidates.texts, choice.negativePrompt);
  const seed = find(candidates.seeds, choice.seed);
  const model = find(candidates.models, choice.model);
  if (prompt !== undefined) chosen.prompt = prompt;
  if (negativePrompt !== undefined) chosen.negativePrompt = negativePrompt;
  if (seed !== undefined) chosen.seed = seed;
  if (model !== undefined) chosen.model = model;
  return chosen;
}

/** The first line of a value, for a list to choose from. */
export function firstLine(text: string, length = 80): string {
  const line = text.split('\n', 1)[0] ?? '';
  return line.length > length ? `${line.slice(0, length - 1)}…` : line;
}

/** Remembered choices by graph fingerprint; the most recent last. */
export type GraphChoices = Readonly<Record<string, GraphChoice>>;

/** The most workflows whose choice is remembered; the oldest choice goes first. */
export const MAX_REMEMBERED_GRAPHS = 200;

/** The choices with this graph's choice remembered as the most recent. */
export function rememberChoice(
  choices: GraphChoices,
  fingerprint: string,
  choice: GraphChoice,
): GraphChoices {
  const entries = Object.entries(choices).filter(([key]) => key !== fingerprint);
  entries.push([fingerprint, choice]);
  return Object.fromEntries(entries.slice(-MAX_REMEMBERED_GRAPHS));
}

/** Stored choices as read back: anything that is not a choice of field keys is left out. */
export function restoreGraphChoices(value: unknown): GraphChoices {
  const object = asObject(value);
  if (object === undefined) return {};
  const choices: Record<string, GraphChoice> = {};
  for (const fingerprint of Object.keys(object)) {
    const stored = asObject(object[fingerprint]);
    if (stored === undefined || !/^[0-9a-f]{16}$/.test(fingerprint)) continue;
    const choice: GraphChoice = {};
    for (const name of ['prompt', 'negativePrompt', 'seed', 'model'] as const) {
      const key = member(stored, name);
      if (typeof key === 'string') choice[name] = key;
    }
    choices[fingerprint] = choice;
  }
  return choices;
}
