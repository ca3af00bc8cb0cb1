// Reads the generation settings out of a node-graph generator's API graph (ComfyUI's "prompt"
// chunk): an object of node id → { class_type, inputs }, where an input that is a link is
// [source node id, output index]. The picture's sampler is found, and its prompts, settings and
// checkpoint are traced back along the links.
//
// The graph comes from the file, so it may be huge, cyclic or malformed. Every walk is an
// explicit stack with a visited set (never recursion), so each is linear in the links it meets
// and a cycle ends it.
import { asObject, member } from './jsonText';
import type { ParameterPair } from './webUiParameters';

export interface NodeGraphGeneration {
  prompt: string;
  negativePrompt: string;
  parameters: ParameterPair[];
}

interface GraphNode {
  id: string;
  classType: string;
  inputs: Record<string, unknown>;
  /** The ids of the nodes its inputs link to, gathered once for the walks over the graph. */
  sources: string[];
}

interface Link {
  from: string;
  output: number;
}

type Nodes = Map<string, GraphNode>;

function linkOf(value: unknown): Link | undefined {
  if (!Array.isArray(value) || value.length !== 2) return undefined;
  const [from, output] = value as unknown[];
  if (typeof from !== 'string' && typeof from !== 'number') return undefined;
  if (typeof output !== 'number' || !Number.isInteger(output)) return undefined;
  return { from: String(from), output };
}

function nodesOf(graph: unknown): Nodes {
  const nodes: Nodes = new Map();
  const object = asObject(graph);
  if (object === undefined) return nodes;
  for (const id of Object.keys(object)) {
    const node = asObject(object[id]);
    const classType = member(node, 'class_type');
    if (typeof classType !== 'string') continue;
    const inputs = asObject(member(node, 'inputs')) ?? {};
    const sources: string[] = [];
    for (const name of Object.keys(inputs)) {
      const link = linkOf(inputs[name]);
      if (link !== undefined) sources.push(link.from);
    }
    nodes.set(id, { id, classType, inputs, sources });
  }
  return nodes;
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

/** Orders node ids by their numbers ("12" after "9", "35:12" after "35:9"), else as text. */
export function compareNodeIds(a: string, b: string): number {
  const left = a.split(':');
  const right = b.split(':');
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = left[i];
    const y = right[i];
    if (x === undefined) return -1;
    if (y === undefined) return 1;
    const xNumber = /^\d+$/.test(x);
    const yNumber = /^\d+$/.test(y);
    if (xNumber && yNumber && Number(x) !== Number(y)) return Number(x) - Number(y);
    if (xNumber !== yNumber) return xNumber ? -1 : 1;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

/** Every node that the given ones draw on, through any chain of links; the given ones too. */
function upstreamOf(nodes: Nodes, starts: readonly string[], includeStarts: boolean): Set<string> {
  const seen = new Set<string>();
  const stack: string[] = [];
  const visit = (id: string) => {
    if (!seen.has(id) && nodes.has(id)) {
      seen.add(id);
      stack.push(id);
    }
  };
  for (const id of starts) {
    if (includeStarts) visit(id);
    else nodes.get(id)?.sources.forEach(visit);
  }
  for (let id = stack.pop(); id !== undefined; id = stack.pop()) {
    (nodes.get(id) as GraphNode).sources.forEach(visit);
  }
  return seen;
}

/**
 * The sampler that made the picture: of the samplers whose output reaches a save or preview
 * node, the last in the chain (not feeding another of them), as a refiner or second pass comes
 * after the base pass. Without such samplers all samplers count. Ties go to the highest id.
 */
function finalSampler(nodes: Nodes): GraphNode | undefined {
  const samplers = [...nodes.values()].filter(isSampler).map((node) => node.id);
  if (samplers.length === 0) return undefined;
  const outputs = [...nodes.values()].filter(isOutput).map((node) => node.id);
  const reached = upstreamOf(nodes, outputs, true);
  const feeding = samplers.filter((id) => reached.has(id));
  const candidates = feeding.length > 0 ? feeding : samplers;
  const beforeOthers = upstreamOf(nodes, candidates, false);
  const last = candidates.filter((id) => !beforeOthers.has(id));
  // In a cycle every candidate comes before another; then the id alone decides.
  const pool = last.length > 0 ? last : candidates;
  const id = pool.reduce((best, next) => (compareNodeIds(next, best) > 0 ? next : best));
  return nodes.get(id);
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

function textOf(nodes: Nodes, value: unknown): string {
  const text = resolveValue(nodes, value, TEXT_NAMES);
  return typeof text === 'string' ? text.trim() : '';
}

/** The prompt a text-encoding node holds; the two halves of the SDXL and Flux forms joined. */
function encoderText(nodes: Nodes, node: GraphNode): string {
  for (const names of [['text'], ['text_g', 'text_l'], ['clip_l', 't5xxl'], ['prompt']]) {
    const present = names.filter((name) => has(node, name));
    if (present.length === 0) continue;
    const parts = present.map((name) => textOf(nodes, input(node, name)));
    return [...new Set(parts.filter((part) => part !== ''))].join('\n');
  }
  return '';
}

/**
 * The prompts that feed a conditioning input, in input order and without repeats: the texts of
 * the text-encoding nodes reached through pass-through nodes (combine, concat, set area, control
 * nets, guidance). A node with both positive and negative inputs passes the positive one on its
 * first output and the negative one on its second. A zeroed-out conditioning carries no text.
 */
function conditioningText(nodes: Nodes, start: unknown): string {
  const texts: string[] = [];
  const seen = new Set<string>();
  const stack: Link[] = [];
  const push = (value: unknown) => {
    const link = linkOf(value);
    if (link !== undefined) stack.push(link);
  };
  push(start);
  for (let link = stack.pop(); link !== undefined; link = stack.pop()) {
    const key = `${link.from}#${link.output}`;
    const node = nodes.get(link.from);
    if (node === undefined || seen.has(key)) continue;
    seen.add(key);
    if (node.classType.includes('ZeroOut')) continue;
    if (node.classType.includes('TextEncode')) {
      const text = encoderText(nodes, node);
      if (text !== '' && !texts.includes(text)) texts.push(text);
      continue;
    }
    let next: unknown[];
    if (has(node, 'positive') && has(node, 'negative')) {
      next = [input(node, link.output === 1 ? 'negative' : 'positive')];
    } else {
      next = Object.entries(node.inputs)
        .filter(([name]) => name.toLowerCase().includes('cond'))
        .map(([, value]) => value);
    }
    // Pushed last-first so that the first input is walked first.
    for (let i = next.length - 1; i >= 0; i--) push(next[i]);
  }
  return texts.join('\n');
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
  const sampler = finalSampler(nodes);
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
  return {
    prompt: conditioningText(nodes, positive),
    negativePrompt: conditioningText(nodes, negative),
    parameters,
  };
}
