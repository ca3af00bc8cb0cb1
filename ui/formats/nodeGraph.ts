// Reads the generation settings out of a node-graph generator's API graph (ComfyUI's "prompt"
// chunk): an object of node id → { class_type, inputs }, where an input that is a link is
// [source node id, output index]. The passes that make the picture are found (a base pass from
// noise, then any refiner, hires or upscale passes), and the base pass's prompts, settings and
// checkpoint are traced back along the links through any node, whatever its class: text is
// followed through primitives, string nodes and concatenations, conditioning through any node
// that passes it on, the model through LoRA loaders and patches.
//
// The graph comes from the file, so it may be huge, cyclic or malformed. Every walk is an
// explicit stack (never recursion) that marks the nodes it meets, so each is linear in the links
// it meets and a cycle ends it. What a node gives (its prompt, the text a chain of links leads
// to) is worked out once and kept, however many links reach it: a graph of tens of thousands of
// text nodes all feeding one node took seconds when each link looked through the texts so far.
import { asObject, member } from './jsonText';
import { PICTURE_TEXT_LIMIT } from './textLimits';
import type { ParameterPair } from './webUiParameters';

export interface NodeGraphGeneration {
  prompt: string;
  negativePrompt: string;
  parameters: ParameterPair[];
  /** Set when the walk stopped at MET_TEXT_LIMIT, so that the prompts may lack texts. */
  cut?: true;
}

interface GraphNode {
  id: string;
  classType: string;
  inputs: Record<string, unknown>;
  /** The nodes its inputs link to. */
  sources: readonly GraphNode[];
  /**
   * Its inputs that carry a conditioning on ("conditioning_1", "cond_to", "positive"…) and link
   * to a node. A node without them, reached by a conditioning, makes one from its own text.
   */
  conditionings: readonly GraphNode[];
  /** A conditioning zeroed out, which carries no text. */
  zeroesOut: boolean;
  /** It takes a positive and a negative conditioning and passes each on on its own side. */
  splits: boolean;
  /** A sampling pass: it makes or refines a picture with a model and conditionings. */
  samples: boolean;
  // What the walks have worked out. A walk marks the nodes it has met with its own number, so
  // that it needs no set of its own: a Set or Map per walk cost more than the walk itself.
  walk: number;
  /** How far the text it leads to is worked out: not yet, under way, done. */
  textState: 0 | 1 | 2;
  /** The text the node leads to when a text input links to it ('' for none). */
  text: string;
  /** Its prompt when it makes a conditioning from text, worked out once. */
  prompt: string | undefined;
}

/** A link as the graph writes it: [source node id, output index]. */
interface Link {
  from: string;
  output: number;
}

/** Which of a sampler's two conditionings a walk follows. */
type Side = 'positive' | 'negative';

type Nodes = Map<string, GraphNode>;

/** Whether the value is a link: [source node id, output index]. */
function isLink(value: unknown): value is [string | number, number] {
  if (!Array.isArray(value) || value.length !== 2) return false;
  const from: unknown = value[0];
  const output: unknown = value[1];
  return (
    (typeof from === 'string' || typeof from === 'number') &&
    typeof output === 'number' &&
    Number.isInteger(output)
  );
}

function linkOf(value: unknown): Link | undefined {
  return isLink(value) ? { from: String(value[0]), output: value[1] } : undefined;
}

// toLowerCase().includes(…) without a new string for each input's name.
const CONDITIONING_NAME = /cond|positive|negative/i;

const NO_NODES: readonly GraphNode[] = [];

/** Whether the node samples: a KSampler or custom sampler, or any node that takes a model, both
 * conditionings, steps and a seed (an upscaler that samples tile by tile, say). */
function isSampler(classType: string, inputs: Record<string, unknown>): boolean {
  const has = (name: string) => Object.hasOwn(inputs, name);
  // KSamplerSelect, which only names a sampling method, has none of these inputs.
  if (/KSampler|SamplerCustom/.test(classType)) {
    return has('latent_image') || has('positive') || has('guider');
  }
  return has('positive') && has('negative') && has('steps') && (has('seed') || has('noise_seed'));
}

/**
 * The graph's nodes, each with its links found once for all the walks. A graph may have a
 * hundred thousand nodes, so little is made for each: its links are gathered in shared lists and
 * turned into lists of nodes once every node is known.
 */
function nodesOf(graph: unknown): Nodes {
  const nodes: Nodes = new Map();
  const object = asObject(graph);
  if (object === undefined) return nodes;
  const linking: GraphNode[] = [];
  const linkEnds: number[] = [];
  const from: string[] = [];
  const conditioning: boolean[] = [];
  for (const id of Object.keys(object)) {
    const node = asObject(object[id]);
    const classType = member(node, 'class_type');
    if (typeof classType !== 'string') continue;
    const inputs = asObject(member(node, 'inputs')) ?? {};
    const linksBefore = from.length;
    for (const name in inputs) {
      if (!Object.hasOwn(inputs, name)) continue;
      const value = inputs[name];
      if (!isLink(value)) continue;
      from.push(String(value[0]));
      conditioning.push(CONDITIONING_NAME.test(name));
    }
    const graphNode: GraphNode = {
      id,
      classType,
      inputs,
      sources: NO_NODES,
      conditionings: NO_NODES,
      zeroesOut: classType.includes('ZeroOut'),
      splits: isLink(inputs['positive']) && isLink(inputs['negative']),
      samples: isSampler(classType, inputs),
      walk: 0,
      textState: 0,
      text: '',
      prompt: undefined,
    };
    nodes.set(id, graphNode);
    if (from.length > linksBefore) {
      linking.push(graphNode);
      linkEnds.push(from.length);
    }
  }
  // Links to nodes the graph lacks lead nowhere and are left out.
  let at = 0;
  linking.forEach((node, index) => {
    const sources: GraphNode[] = [];
    const conditionings: GraphNode[] = [];
    for (const end = linkEnds[index] as number; at < end; at++) {
      const source = nodes.get(from[at] as string);
      if (source === undefined) continue;
      sources.push(source);
      if (conditioning[at]) conditionings.push(source);
    }
    node.sources = sources;
    if (conditionings.length > 0) node.conditionings = conditionings;
  });
  return nodes;
}

/**
 * The most text the walks meet or make in one graph, repeats included, in UTF-16 units. A graph
 * holds at most PICTURE_TEXT_LIMIT bytes of text, each written once; meeting more means the same
 * long texts reached again and again through shared links or joined again and again, which only
 * a crafted graph does. There the walk stops, and the prompts, cut short, say so.
 */
const MET_TEXT_LIMIT = PICTURE_TEXT_LIMIT;

/** A graph being read: its nodes, the number of the last walk, the text met so far. */
interface Reading {
  nodes: Nodes;
  walks: number;
  met: number;
  cut: boolean;
  /** The model chains followed, by the node a model input links to. */
  models: Map<string, ModelChain>;
}

/** Counts text met; false once the bound is passed, and the reading is then cut. */
function meet(reading: Reading, text: string): boolean {
  reading.met += text.length;
  if (reading.met > MET_TEXT_LIMIT) reading.cut = true;
  return !reading.cut;
}

function input(node: GraphNode | undefined, name: string): unknown {
  return node === undefined ? undefined : member(node.inputs, name);
}

function has(node: GraphNode, name: string): boolean {
  return Object.hasOwn(node.inputs, name);
}

function isOutput(node: GraphNode): boolean {
  return node.classType.includes('Save') || node.classType.includes('PreviewImage');
}

/** A node id in its parts, each with its number if it is one, for comparing ids. */
type IdKey = { text: string; number: number | undefined }[];

function idKey(id: string): IdKey {
  return id.split(':').map((text) => ({
    text,
    number: /^\d+$/.test(text) ? Number(text) : undefined,
  }));
}

function compareIdKeys(left: IdKey, right: IdKey): number {
  for (let i = 0; i < Math.min(left.length, right.length); i++) {
    const x = left[i] as IdKey[number];
    const y = right[i] as IdKey[number];
    if (x.number !== undefined && y.number !== undefined && x.number !== y.number) {
      return x.number - y.number;
    }
    if ((x.number === undefined) !== (y.number === undefined))
      return x.number === undefined ? 1 : -1;
    if (x.text !== y.text) return x.text < y.text ? -1 : 1;
  }
  return left.length - right.length;
}

/** Orders node ids by their numbers ("12" after "9", "35:12" after "35:9"), else as text. */
export function compareNodeIds(a: string, b: string): number {
  return compareIdKeys(idKey(a), idKey(b));
}

/** The node of the highest id. Each id is cut into its parts once. */
function highestId(candidates: readonly GraphNode[]): GraphNode | undefined {
  const pool = candidates.map((node) => ({ node, key: idKey(node.id) }));
  if (pool.length === 0) return undefined;
  return pool.reduce((best, next) => (compareIdKeys(next.key, best.key) > 0 ? next : best)).node;
}

/**
 * Marks every node that the given ones draw on, through any chain of links, and the given ones
 * too when `includeStarts`: they are the nodes whose `walk` is the number returned.
 */
function markUpstream(
  reading: Reading,
  starts: readonly GraphNode[],
  includeStarts: boolean,
): number {
  const walk = ++reading.walks;
  const stack: GraphNode[] = [];
  const visit = (node: GraphNode) => {
    if (node.walk !== walk) {
      node.walk = walk;
      stack.push(node);
    }
  };
  for (const node of starts) {
    if (includeStarts) visit(node);
    else node.sources.forEach(visit);
  }
  for (let node = stack.pop(); node !== undefined; node = stack.pop()) node.sources.forEach(visit);
  return walk;
}

/**
 * The sampler that finishes the picture: of the samplers whose output reaches a save or preview
 * node, the last in the chain (not feeding another of them). Without such samplers all samplers
 * count. Ties go to the highest id.
 */
function finalSampler(reading: Reading): GraphNode | undefined {
  const all = [...reading.nodes.values()];
  const samplers = all.filter((node) => node.samples);
  if (samplers.length === 0) return undefined;
  const reached = markUpstream(reading, all.filter(isOutput), true);
  const feeding = samplers.filter((node) => node.walk === reached);
  const candidates = feeding.length > 0 ? feeding : samplers;
  const beforeOthers = markUpstream(reading, candidates, false);
  const last = candidates.filter((node) => node.walk !== beforeOthers);
  // In a cycle every candidate comes before another; then the id alone decides.
  return highestId(last.length > 0 ? last : candidates);
}

/** The inputs by which a pass takes the picture that an earlier pass made. */
const PICTURE_INPUTS = ['latent_image', 'latent', 'samples', 'image', 'images', 'pixels'];

/**
 * The passes that make the picture, first to last: the final sampler, and before it the sampler
 * its picture input comes from through any nodes (a latent upscale, a decode, an upscale model
 * and an encode), and so on. One walk marks every node it meets, so the whole is linear however
 * many passes there are; where a picture input draws on two samplers (a blend), the one of the
 * higher id is the earlier pass.
 */
function passesOf(reading: Reading, final: GraphNode): GraphNode[] {
  const passes = [final];
  const walk = ++reading.walks;
  final.walk = walk;
  for (let current: GraphNode | undefined = final; current !== undefined;) {
    const stack: GraphNode[] = [];
    for (const name of PICTURE_INPUTS) {
      const link = linkOf(input(current, name));
      const source = link === undefined ? undefined : reading.nodes.get(link.from);
      if (source !== undefined && source.walk !== walk) {
        source.walk = walk;
        stack.push(source);
      }
    }
    const earlier: GraphNode[] = [];
    for (let node = stack.pop(); node !== undefined; node = stack.pop()) {
      if (node.samples) {
        earlier.push(node);
        continue;
      }
      for (const source of node.sources) {
        if (source.walk !== walk) {
          source.walk = walk;
          stack.push(source);
        }
      }
    }
    current = highestId(earlier);
    if (current !== undefined) passes.push(current);
  }
  return passes.reverse();
}

/** A node that takes its noise from elsewhere: a noise node, or none at all. */
function noiseNode(reading: Reading, sampler: GraphNode): GraphNode | undefined {
  const link = linkOf(input(sampler, 'noise'));
  return link === undefined ? undefined : reading.nodes.get(link.from);
}

/**
 * Whether the pass starts from fresh noise. A refiner or the second half of a split schedule
 * says "disable" (or false) for add_noise, or takes its noise from a node that adds none.
 */
function addsNoise(reading: Reading, sampler: GraphNode): boolean {
  const addNoise = input(sampler, 'add_noise');
  if (addNoise === false || addNoise === 'disable') return false;
  const noise = noiseNode(reading, sampler);
  return noise === undefined || !/Disable/i.test(noise.classType);
}

/**
 * A setting's value: a literal, or the value of the node a link leads to (a primitive, a seed
 * node), following such links as long as they go on.
 */
function resolveValue(nodes: Nodes, value: unknown, names: readonly string[]): unknown {
  const seen = new Set<string>();
  let current = value;
  for (;;) {
    const link = linkOf(current);
    if (link === undefined) return current;
    const node = nodes.get(link.from);
    if (node === undefined || seen.has(node.id)) return undefined;
    seen.add(node.id);
    const name = names.find((candidate) => has(node, candidate));
    if (name === undefined) return undefined;
    current = input(node, name);
  }
}

/** The inputs of a node that holds or passes on one text (a primitive, a string node, a box). */
const TEXT_NAMES = ['text', 'string', 'value', 'prompt', 'Text', 'STRING', 'populated_text'];

/** The parts a concatenating node joins: "string_a", "text_b", "text1"… */
const TEXT_PART = /^(?:text|string)_?(?:[a-z]|\d+)$/i;

/** Any other input that may hold a custom node's text. */
const TEXT_LIKE = /text|prompt|string|caption/i;

/**
 * What a node's text is made of: the value of its text input, or the parts it joins with the
 * delimiter between them, or the value of another input named like a text.
 */
function textParts(node: GraphNode): { parts: unknown[]; delimiter: string } {
  const name = TEXT_NAMES.find((candidate) => has(node, candidate));
  if (name !== undefined) return { parts: [input(node, name)], delimiter: '' };
  const parts: unknown[] = [];
  let other: unknown;
  for (const key in node.inputs) {
    if (!Object.hasOwn(node.inputs, key)) continue;
    if (TEXT_PART.test(key)) parts.push(node.inputs[key]);
    else if (other === undefined && TEXT_LIKE.test(key)) other = node.inputs[key];
  }
  if (parts.length > 0) {
    const delimiter = input(node, 'delimiter') ?? input(node, 'separator');
    return { parts, delimiter: typeof delimiter === 'string' ? delimiter : ', ' };
  }
  return { parts: other === undefined ? [] : [other], delimiter: '' };
}

/**
 * The text a text input gives: its own, or that of the node a link leads to, whatever its class:
 * a primitive, a string node, a text box, a concatenation of several. What each node leads to is
 * worked out once, in an explicit walk (never recursion) that takes a node's links before the
 * node; a link back into a node under way (a cycle) gives no text.
 */
function textOf(reading: Reading, value: unknown): string {
  const link = linkOf(value);
  if (link === undefined) return typeof value === 'string' ? value.trim() : '';
  const start = reading.nodes.get(link.from);
  if (start === undefined) return '';
  const stack = [start];
  for (let node = stack.at(-1); node !== undefined; node = stack.at(-1)) {
    if (node.textState === 0) {
      node.textState = 1;
      for (const part of textParts(node).parts) {
        const next = linkOf(part);
        const source = next === undefined ? undefined : reading.nodes.get(next.from);
        if (source !== undefined && source.textState === 0) stack.push(source);
      }
      continue;
    }
    stack.pop();
    if (node.textState === 2) continue;
    const { parts, delimiter } = textParts(node);
    const texts: string[] = [];
    for (const part of parts) {
      const next = linkOf(part);
      const source = next === undefined ? undefined : reading.nodes.get(next.from);
      const text = next === undefined ? (typeof part === 'string' ? part.trim() : '') : '';
      const linked = source?.textState === 2 ? source.text : '';
      const found = text || linked;
      if (found !== '') texts.push(found);
    }
    const joined = texts.length === 1 ? (texts[0] as string) : texts.join(delimiter);
    node.text = texts.length > 1 && !meet(reading, joined) ? '' : joined;
    node.textState = 2;
  }
  return start.text;
}

/** The inputs a node that makes a conditioning from text takes it from, each group in turn. */
const ENCODER_INPUTS = [
  ['populated_text'],
  ['text'],
  ['text_g', 'text_l'],
  ['clip_l', 't5xxl'],
  ['prompt'],
];

/** A node's own text for one side (a loader that encodes both prompts itself), if it has one. */
function sideText(reading: Reading, node: GraphNode, side: Side): string {
  for (const name of [side, `${side}_prompt`, `${side}_text`, `text_${side}`]) {
    if (has(node, name)) return textOf(reading, input(node, name));
  }
  return '';
}

/**
 * The prompt a node makes a conditioning from: its text inputs (the two halves of the SDXL and
 * Flux forms joined), else its own text for the side, else any input named like a text.
 */
function encoderText(reading: Reading, node: GraphNode, side: Side): string {
  if (node.prompt !== undefined) return node.prompt;
  const parts: string[] = [];
  for (const names of ENCODER_INPUTS) {
    const present = names.filter((name) => has(node, name));
    if (present.length === 0) continue;
    for (const name of present) {
      const part = textOf(reading, input(node, name));
      // A group has two names at most, so the look for a repeat stays short.
      if (part !== '' && !parts.includes(part)) parts.push(part);
    }
    break;
  }
  if (parts.length === 0) {
    const own = sideText(reading, node, side);
    if (own !== '') return own;
    const { parts: others } = textParts(node);
    return others.length === 1 ? textOf(reading, others[0]) : '';
  }
  node.prompt = parts.length === 1 ? (parts[0] as string) : parts.join('\n');
  return node.prompt;
}

/**
 * The prompts that feed one side's conditioning inputs, in input order and without repeats: the
 * texts of the nodes that make a conditioning from text (any node reached that takes no
 * conditioning itself), reached through pass-through nodes (combine, concat, set area, control
 * nets, guidance). A node with both positive and negative inputs passes on the side walked. A
 * zeroed-out conditioning carries no text.
 */
function conditioningTexts(reading: Reading, starts: readonly unknown[], side: Side): string[] {
  const walk = ++reading.walks;
  const texts = new Set<string>();
  const stack: GraphNode[] = [];
  for (let i = starts.length - 1; i >= 0; i--) {
    const link = linkOf(starts[i]);
    const node = link === undefined ? undefined : reading.nodes.get(link.from);
    if (node !== undefined) stack.push(node);
  }
  for (let node = stack.pop(); node !== undefined; node = stack.pop()) {
    if (node.walk === walk) continue;
    node.walk = walk;
    if (node.zeroesOut) continue;
    if (node.splits) {
      const link = linkOf(input(node, side));
      const next = link === undefined ? undefined : reading.nodes.get(link.from);
      if (next !== undefined) stack.push(next);
      continue;
    }
    if (node.conditionings.length === 0) {
      const text = encoderText(reading, node, side);
      if (!meet(reading, text)) break;
      if (text !== '') texts.add(text);
      continue;
    }
    // Pushed last-first so that the first input is walked first.
    for (let i = node.conditionings.length - 1; i >= 0; i--) {
      stack.push(node.conditionings[i] as GraphNode);
    }
  }
  return [...texts];
}

const CHECKPOINT_NAMES = ['ckpt_name', 'unet_name', 'model_name', 'base_ckpt_name'];

/** A LoRA applied on the way to the sampler: its name and the strength on the model. */
interface Lora {
  name: string;
  strength: unknown;
}

/** The LoRAs a node applies: one named by lora_name, or a stack's entries that are on. */
function lorasOf(nodes: Nodes, node: GraphNode): Lora[] {
  const name = resolveValue(nodes, input(node, 'lora_name'), ['lora_name', ...TEXT_NAMES]);
  if (typeof name === 'string' && name !== '' && name !== 'None') {
    const strength = input(node, 'strength_model') ?? input(node, 'strength');
    return [{ name, strength: resolveValue(nodes, strength, VALUE_NAMES) }];
  }
  const loras: Lora[] = [];
  for (const key in node.inputs) {
    const entry = asObject(Object.hasOwn(node.inputs, key) ? node.inputs[key] : undefined);
    const lora = member(entry, 'lora');
    if (typeof lora !== 'string' || lora === '' || lora === 'None' || member(entry, 'on') === false)
      continue;
    loras.push({ name: lora, strength: member(entry, 'strength') });
  }
  return loras;
}

interface ModelChain {
  checkpoint: unknown;
  loras: Lora[];
}

/**
 * The checkpoint behind a model input, through LoRA loaders and other model patches. Passes
 * mostly share one model, so each chain is followed once.
 */
function modelChain(reading: Reading, start: unknown): ModelChain {
  const key = linkOf(start)?.from;
  if (key === undefined) return { checkpoint: undefined, loras: [] };
  let chain = reading.models.get(key);
  if (chain === undefined) {
    chain = followModel(reading.nodes, start);
    reading.models.set(key, chain);
  }
  return chain;
}

function followModel(nodes: Nodes, start: unknown): ModelChain {
  const seen = new Set<string>();
  const loras: Lora[] = [];
  let link = linkOf(start);
  while (link !== undefined) {
    const node = nodes.get(link.from);
    if (node === undefined || seen.has(node.id)) break;
    seen.add(node.id);
    const name = CHECKPOINT_NAMES.find((candidate) => has(node, candidate));
    if (name !== undefined) {
      const checkpoint = resolveValue(nodes, input(node, name), [name, ...TEXT_NAMES]);
      return { checkpoint, loras: loras.reverse() };
    }
    loras.push(...lorasOf(nodes, node).reverse());
    link = linkOf(input(node, 'model') ?? input(node, 'model1'));
  }
  return { checkpoint: undefined, loras: loras.reverse() };
}

/** The node an input of the sampler links to, for the custom samplers' helper nodes. */
function linked(nodes: Nodes, node: GraphNode | undefined, name: string): GraphNode | undefined {
  const link = linkOf(input(node, name));
  return link === undefined ? undefined : nodes.get(link.from);
}

const VALUE_NAMES = ['value', 'int', 'float', 'number', 'seed', 'string'];

/**
 * A sampler setting. The plain samplers hold it themselves; the custom ones keep it on the
 * helper node behind `via` (noise for the seed, sigmas for steps and scheduler, and so on).
 */
function setting(
  nodes: Nodes,
  sampler: GraphNode,
  names: readonly string[],
  via: string,
): string | number | undefined {
  const holders = [sampler, linked(nodes, sampler, via)];
  for (const holder of holders) {
    const name = holder === undefined ? undefined : names.find((n) => has(holder, n));
    if (holder === undefined || name === undefined) continue;
    const value = resolveValue(nodes, input(holder, name), [...names, ...VALUE_NAMES]);
    if (typeof value === 'string') return value;
    if (typeof value === 'number' && Number.isFinite(value)) return value;
    return undefined;
  }
  return undefined;
}

/** What a pass draws on: the guider of a custom sampler, its conditionings and its model. */
function passInputs(nodes: Nodes, sampler: GraphNode) {
  const guider = linked(nodes, sampler, 'guider');
  const single =
    input(sampler, 'positive') ?? input(guider, 'positive') ?? input(guider, 'conditioning');
  // A guider with two conditionings (cond1, cond2) guides by both.
  const positive =
    single === undefined ? [input(guider, 'cond1'), input(guider, 'cond2')] : [single];
  const negative = [input(sampler, 'negative') ?? input(guider, 'negative')];
  const model =
    input(sampler, 'model') ??
    input(guider, 'model') ??
    input(linked(nodes, sampler, 'sigmas'), 'model');
  return { positive, negative, model };
}

/** The settings of one pass, under the web UIs' names. */
function passSettings(reading: Reading, sampler: GraphNode, base: boolean): [string, unknown][] {
  const { nodes } = reading;
  const model = modelChain(reading, passInputs(nodes, sampler).model);
  const denoise = setting(nodes, sampler, ['denoise'], 'sigmas');
  const settings: [string, unknown][] = [
    ['Steps', setting(nodes, sampler, ['steps'], 'sigmas')],
    ['Sampler', setting(nodes, sampler, ['sampler_name'], 'sampler')],
    ['Scheduler', setting(nodes, sampler, ['scheduler'], 'sigmas')],
    ['CFG scale', setting(nodes, sampler, ['cfg'], 'guider')],
  ];
  if (addsNoise(reading, sampler))
    settings.push(['Seed', setting(nodes, sampler, ['seed', 'noise_seed'], 'noise')]);
  if (!base || (denoise !== undefined && denoise !== 1)) settings.push(['Denoise', denoise]);
  if (!base) {
    settings.push(['Start at step', input(sampler, 'start_at_step')]);
  }
  settings.push(['Model', model.checkpoint]);
  return settings;
}

/** "name: strength, …" for the LoRAs, each strength as the file wrote it. */
function loraList(loras: readonly Lora[], numberText: (n: number) => string): string {
  return loras
    .map(({ name, strength }) =>
      typeof strength === 'number' && Number.isFinite(strength)
        ? `${name}: ${numberText(strength)}`
        : name,
    )
    .join(', ');
}

/**
 * The most passes whose settings are given. Workflows chain a handful; each pass's model is
 * traced through its own LoRA loaders, so a crafted chain of thousands would cost their square.
 */
const NOTED_PASSES = 16;

/**
 * The generation an API graph describes, or null when it has no sampler. Prompt, negative, seed
 * and model come from the base pass, the first that starts from noise, since that is what the
 * author wrote the workflow around; a refiner, a hires or an upscale pass adds its settings after
 * the base's as "Pass N …". `numberText` writes a number as the file did (see jsonText).
 */
export function generationFromNodeGraph(
  graph: unknown,
  numberText: (n: number) => string = String,
): NodeGraphGeneration | null {
  const nodes = nodesOf(graph);
  const reading: Reading = { nodes, walks: 0, met: 0, cut: false, models: new Map() };
  const final = finalSampler(reading);
  if (final === undefined) return null;
  const passes = passesOf(reading, final);
  const base = passes.find((pass) => addsNoise(reading, pass)) ?? (passes[0] as GraphNode);
  const settings = passSettings(reading, base, true);
  const { positive, negative, model } = passInputs(nodes, base);
  const loras = loraList(modelChain(reading, model).loras, numberText);
  if (loras !== '') settings.push(['LoRAs', loras]);
  passes.forEach((pass, index) => {
    if (pass === base || index >= NOTED_PASSES) return;
    for (const [key, value] of passSettings(reading, pass, false))
      settings.push([`Pass ${index + 1} ${key}`, value]);
  });
  const parameters: ParameterPair[] = [];
  for (const [key, value] of settings) {
    if (typeof value === 'number' && Number.isFinite(value))
      parameters.push([key, numberText(value)]);
    else if (typeof value === 'string' && value.trim() !== '') parameters.push([key, value.trim()]);
  }
  const prompts = conditioningTexts(reading, positive, 'positive');
  // A text the positive side holds is never the negative prompt: a negative wired to the
  // positive encoder (as graphs run without guidance are) means no negative prompt.
  const positiveTexts = new Set(prompts);
  const negatives = conditioningTexts(reading, negative, 'negative').filter(
    (text) => !positiveTexts.has(text),
  );
  return {
    prompt: prompts.join('\n'),
    negativePrompt: negatives.join('\n'),
    parameters,
    ...(reading.cut ? { cut: true } : {}),
  };
}
