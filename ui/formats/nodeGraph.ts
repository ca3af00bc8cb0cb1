// Reads the generation settings out of a node-graph generator's API graph (ComfyUI's "prompt"
// chunk): an object of node id → { class_type, inputs }, where an input that is a link is
// [source node id, output index]. The picture's sampler is found, and its prompts, settings and
// checkpoint are traced back along the links.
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
  /** Its inputs named for a conditioning ("conditioning_1", "cond_to"…) that link to a node. */
  conditionings: readonly Edge[];
  /** A text-encoding node, whose prompt is a conditioning's text. */
  encodes: boolean;
  /** A conditioning zeroed out, which carries no text. */
  zeroesOut: boolean;
  /** It passes the positive input on its first output and the negative on its second. */
  splits: boolean;
  // What the walks have worked out. A walk marks the nodes it has met with its own number, so
  // that it needs no set of its own: a Set or Map per walk cost more than the walk itself.
  walk: number;
  negativeWalk: number;
  /** The text the node leads to when a text input links to it ('' for none). */
  text: string | undefined;
  /** Its prompt, for a text-encoding node. */
  prompt: string | undefined;
}

/** A link as the graph writes it: [source node id, output index]. */
interface Link {
  from: string;
  output: number;
}

/** A link whose source node has been found. */
interface Edge {
  node: GraphNode;
  output: number;
}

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

function edgeOf(nodes: Nodes, value: unknown): Edge | undefined {
  const link = linkOf(value);
  const node = link === undefined ? undefined : nodes.get(link.from);
  return node === undefined ? undefined : { node, output: (link as Link).output };
}

// toLowerCase().includes('cond') without a new string for each input's name.
const CONDITIONING_NAME = /cond/i;

const NO_NODES: readonly GraphNode[] = [];
const NO_EDGES: readonly Edge[] = [];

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
  const outputs: number[] = [];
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
      outputs.push(value[1]);
      conditioning.push(CONDITIONING_NAME.test(name));
    }
    const graphNode: GraphNode = {
      id,
      classType,
      inputs,
      sources: NO_NODES,
      conditionings: NO_EDGES,
      encodes: classType.includes('TextEncode'),
      zeroesOut: classType.includes('ZeroOut'),
      splits: Object.hasOwn(inputs, 'positive') && Object.hasOwn(inputs, 'negative'),
      walk: 0,
      negativeWalk: 0,
      text: undefined,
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
    const conditionings: Edge[] = [];
    for (const end = linkEnds[index] as number; at < end; at++) {
      const source = nodes.get(from[at] as string);
      if (source === undefined) continue;
      sources.push(source);
      if (conditioning[at]) conditionings.push({ node: source, output: outputs[at] as number });
    }
    node.sources = sources;
    if (conditionings.length > 0) node.conditionings = conditionings;
  });
  return nodes;
}

/**
 * The most prompt text the walks meet in one graph, repeats included, in UTF-16 units. A graph
 * holds at most PICTURE_TEXT_LIMIT bytes of text, each prompt written once; meeting more means
 * the same long texts reached again and again through shared links, which only a crafted graph
 * does. There the walk stops, and the prompts, cut short, say so.
 */
const MET_TEXT_LIMIT = PICTURE_TEXT_LIMIT;

/** A graph being read: its nodes, the number of the last walk, the prompt text met so far. */
interface Reading {
  nodes: Nodes;
  walks: number;
  met: number;
  cut: boolean;
}

function input(node: GraphNode | undefined, name: string): unknown {
  return node === undefined ? undefined : member(node.inputs, name);
}

function has(node: GraphNode, name: string): boolean {
  return Object.hasOwn(node.inputs, name);
}

function isSampler(node: GraphNode): boolean {
  // KSamplerSelect, which only names a sampling method, has none of these inputs.
  return (
    /KSampler|SamplerCustom/.test(node.classType) &&
    (has(node, 'latent_image') || has(node, 'positive') || has(node, 'guider'))
  );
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
 * The sampler that made the picture: of the samplers whose output reaches a save or preview
 * node, the last in the chain (not feeding another of them), as a refiner or second pass comes
 * after the base pass. Without such samplers all samplers count. Ties go to the highest id.
 */
function finalSampler(reading: Reading): GraphNode | undefined {
  const all = [...reading.nodes.values()];
  const samplers = all.filter(isSampler);
  if (samplers.length === 0) return undefined;
  const reached = markUpstream(reading, all.filter(isOutput), true);
  const feeding = samplers.filter((node) => node.walk === reached);
  const candidates = feeding.length > 0 ? feeding : samplers;
  const beforeOthers = markUpstream(reading, candidates, false);
  const last = candidates.filter((node) => node.walk !== beforeOthers);
  // In a cycle every candidate comes before another; then the id alone decides. Each id is cut
  // into its parts once: a long id compared with every other would be cut again each time.
  const pool = (last.length > 0 ? last : candidates).map((node) => ({ node, key: idKey(node.id) }));
  return pool.reduce((best, next) => (compareIdKeys(next.key, best.key) > 0 ? next : best)).node;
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

const TEXT_NAMES = ['text', 'string', 'value', 'prompt', 'Text', 'STRING'];

/**
 * The text a text input gives: its own, or that of the node a link leads to (a primitive, a
 * string node), following such links as long as they go on. What each node passed leads to is
 * kept, so a chain shared by many inputs is followed once.
 */
function textOf(reading: Reading, value: unknown): string {
  const passed: GraphNode[] = [];
  let text = '';
  for (let current = value; ;) {
    const link = linkOf(current);
    if (link === undefined) {
      if (typeof current === 'string') text = current.trim();
      break;
    }
    const node = reading.nodes.get(link.from);
    if (node === undefined) break;
    if (node.text !== undefined) {
      text = node.text;
      break;
    }
    // Until the chain's end is found its nodes lead to no text, which is what a chain that comes
    // back to one of them (a cycle) gives.
    node.text = '';
    passed.push(node);
    const name = TEXT_NAMES.find((candidate) => has(node, candidate));
    if (name === undefined) break;
    current = input(node, name);
  }
  for (const node of passed) node.text = text;
  return text;
}

const ENCODER_INPUTS = [['text'], ['text_g', 'text_l'], ['clip_l', 't5xxl'], ['prompt']];

/** The prompt a text-encoding node holds; the two halves of the SDXL and Flux forms joined. */
function encoderText(reading: Reading, node: GraphNode): string {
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
  node.prompt = parts.length === 1 ? (parts[0] as string) : parts.join('\n');
  return node.prompt;
}

/**
 * The prompts that feed a conditioning input, in input order and without repeats: the texts of
 * the text-encoding nodes reached through pass-through nodes (combine, concat, set area, control
 * nets, guidance). A node with both positive and negative inputs passes the positive one on its
 * first output and the negative one on its second. A zeroed-out conditioning carries no text.
 */
function conditioningText(reading: Reading, start: unknown): string {
  const walk = ++reading.walks;
  const texts = new Set<string>();
  const stack: Edge[] = [];
  const first = edgeOf(reading.nodes, start);
  if (first !== undefined) stack.push(first);
  for (let edge = stack.pop(); edge !== undefined; edge = stack.pop()) {
    const { node } = edge;
    // Each node is walked once, whichever of its outputs is reached; a node that splits its
    // inputs once for each of the two.
    const negative = node.splits && edge.output === 1;
    if ((negative ? node.negativeWalk : node.walk) === walk) continue;
    if (negative) node.negativeWalk = walk;
    else node.walk = walk;
    if (node.zeroesOut) continue;
    if (node.encodes) {
      const text = encoderText(reading, node);
      reading.met += text.length;
      if (reading.met > MET_TEXT_LIMIT) {
        reading.cut = true;
        break;
      }
      if (text !== '') texts.add(text);
      continue;
    }
    if (node.splits) {
      const next = edgeOf(reading.nodes, input(node, negative ? 'negative' : 'positive'));
      if (next !== undefined) stack.push(next);
      continue;
    }
    // Pushed last-first so that the first input is walked first.
    for (let i = node.conditionings.length - 1; i >= 0; i--) {
      stack.push(node.conditionings[i] as Edge);
    }
  }
  return [...texts].join('\n');
}

const CHECKPOINT_NAMES = ['ckpt_name', 'unet_name', 'model_name'];

/** The checkpoint behind a model input, through LoRA loaders and other model patches. */
function checkpointName(nodes: Nodes, start: unknown): unknown {
  const seen = new Set<string>();
  let link = linkOf(start);
  while (link !== undefined) {
    const node = nodes.get(link.from);
    if (node === undefined || seen.has(node.id)) return undefined;
    seen.add(node.id);
    const name = CHECKPOINT_NAMES.find((candidate) => has(node, candidate));
    if (name !== undefined) return resolveValue(nodes, input(node, name), [name, ...TEXT_NAMES]);
    link = linkOf(input(node, 'model') ?? input(node, 'model1'));
  }
  return undefined;
}

/** The node an input of the sampler links to, for the custom samplers' helper nodes. */
function linked(nodes: Nodes, node: GraphNode, name: string): GraphNode | undefined {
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

/**
 * The generation an API graph describes, or null when it has no sampler. `numberText` writes a
 * number as the file did (see jsonText).
 */
export function generationFromNodeGraph(
  graph: unknown,
  numberText: (n: number) => string = String,
): NodeGraphGeneration | null {
  const nodes = nodesOf(graph);
  const reading: Reading = { nodes, walks: 0, met: 0, cut: false };
  const sampler = finalSampler(reading);
  if (sampler === undefined) return null;
  const guider = linked(nodes, sampler, 'guider');
  const positive =
    input(sampler, 'positive') ?? input(guider, 'positive') ?? input(guider, 'conditioning');
  const negative = input(sampler, 'negative') ?? input(guider, 'negative');
  const model =
    input(sampler, 'model') ??
    input(guider, 'model') ??
    input(linked(nodes, sampler, 'sigmas'), 'model');
  const settings: [string, unknown][] = [
    ['Steps', setting(nodes, sampler, ['steps'], 'sigmas')],
    ['Sampler', setting(nodes, sampler, ['sampler_name'], 'sampler')],
    ['Scheduler', setting(nodes, sampler, ['scheduler'], 'sigmas')],
    ['CFG scale', setting(nodes, sampler, ['cfg'], 'guider')],
    ['Seed', setting(nodes, sampler, ['seed', 'noise_seed'], 'noise')],
    ['Model', checkpointName(nodes, model)],
  ];
  const parameters: ParameterPair[] = [];
  for (const [key, value] of settings) {
    if (typeof value === 'number') parameters.push([key, numberText(value)]);
    else if (typeof value === 'string' && value.trim() !== '') parameters.push([key, value.trim()]);
  }
  const prompt = conditioningText(reading, positive);
  const negativePrompt = conditioningText(reading, negative);
  return { prompt, negativePrompt, parameters, ...(reading.cut ? { cut: true } : {}) };
}
