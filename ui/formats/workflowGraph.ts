// Turns the node-graph editor's own graph (ComfyUI's "workflow": nodes with slots and a table of
// links) into the API graph that the generator runs and that nodeGraph.ts reads. Some pictures
// carry only the workflow, so their settings can be traced only through it.
//
// The editor's graph holds what the API graph does not: nodes that exist only in the editor (a
// primitive feeding another node's widget, reroutes, notes), muted and bypassed nodes, and widget
// values as bare lists. Those are resolved here the way the editor does when it queues a run:
// a link to a primitive becomes its value, a link to a reroute or to a bypassed node goes on to
// what feeds it, muted nodes and links to them are left out, and each value list is named by
// the node type's widgets (workflowWidgets.ts).
//
// The workflow comes from the file: it may be huge, cyclic or malformed. Each link is followed
// once, by a loop that remembers where every link it passes leads (a cycle leads nowhere), so
// the whole is linear in the nodes and links. Every object made is made without a prototype, and
// only own members of the file's objects are read, so no name in the file reaches
// Object.prototype.
import { asObject, member } from './jsonText';
import {
  CONTROL_AFTER_GENERATE,
  isControlMode,
  SEED_WIDGET_NAMES,
  WIDGET_NAMES,
} from './workflowWidgets';

interface ApiGraphNode {
  class_type: string;
  inputs: Record<string, unknown>;
  _meta?: { title: string };
}

export type ApiGraph = Record<string, ApiGraphNode>;

/** Node modes: a muted node does not run; a bypassed one passes its inputs on unchanged. */
const MUTED = 2;
const BYPASSED = 4;

/** Node types that exist only in the editor and are never sent to the generator. */
const PRIMITIVE = 'PrimitiveNode';
const REROUTE = 'Reroute';
const NOTES: ReadonlySet<string> = new Set(['Note', 'MarkdownNote']);

interface WorkflowNode {
  id: string;
  type: string;
  mode: unknown;
  inputs: readonly unknown[];
  outputs: readonly unknown[];
  values: unknown;
  title: unknown;
  /** For a bypassed node: its first input of each type, found when first needed. */
  inputOfType?: Map<string, number>;
}

interface WorkflowLink {
  origin: string;
  slot: number;
  type: unknown;
}

/** Where a link leads once the editor's own nodes are passed: a node's output, or a value. */
type Source = { from: string; slot: number } | { value: unknown };

/** A node or link id as a key: numbers and strings name the same id ("5" and 5). */
function idKey(value: unknown): string | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : undefined;
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function slotOf(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : undefined;
}

function arrayOf(value: unknown): readonly unknown[] {
  return Array.isArray(value) ? (value as unknown[]) : [];
}

function nodesOf(list: readonly unknown[]): Map<string, WorkflowNode> {
  const nodes = new Map<string, WorkflowNode>();
  for (const entry of list) {
    const object = asObject(entry);
    const id = idKey(member(object, 'id'));
    const type = member(object, 'type');
    // Of two nodes with one id the first is kept: the API graph can hold only one.
    if (id === undefined || typeof type !== 'string' || nodes.has(id)) continue;
    nodes.set(id, {
      id,
      type,
      mode: member(object, 'mode'),
      inputs: arrayOf(member(object, 'inputs')),
      outputs: arrayOf(member(object, 'outputs')),
      values: member(object, 'widgets_values'),
      title: member(object, 'title'),
    });
  }
  return nodes;
}

/**
 * The links by id. Older saves write each as [id, origin id, origin slot, target id, target
 * slot, type]; newer ones as objects with those members named.
 */
function linksOf(list: readonly unknown[]): Map<string, WorkflowLink> {
  const links = new Map<string, WorkflowLink>();
  for (const entry of list) {
    let id: unknown, origin: unknown, slot: unknown, type: unknown;
    if (Array.isArray(entry)) {
      [id, origin, slot, , , type] = entry as unknown[];
    } else {
      const object = asObject(entry);
      id = member(object, 'id');
      origin = member(object, 'origin_id');
      slot = member(object, 'origin_slot');
      type = member(object, 'type');
    }
    const key = idKey(id);
    const originKey = idKey(origin);
    const originSlot = slotOf(slot);
    if (key === undefined || originKey === undefined || originSlot === undefined) continue;
    if (!links.has(key)) links.set(key, { origin: originKey, slot: originSlot, type });
  }
  return links;
}

function inputLink(node: WorkflowNode, index: number): string | undefined {
  return idKey(member(asObject(node.inputs[index]), 'link'));
}

function slotType(slot: unknown): string | undefined {
  const type = member(asObject(slot), 'type');
  return typeof type === 'string' ? type : undefined;
}

/**
 * The link a bypassed node passes on for one of its outputs: that of its input of the output's
 * type, the input at the output's own index first, as the editor picks it.
 */
function bypassedLink(node: WorkflowNode, link: WorkflowLink): string | undefined {
  const type =
    slotType(node.outputs[link.slot]) ?? (typeof link.type === 'string' ? link.type : undefined);
  if (type === undefined) return undefined;
  if (slotType(node.inputs[link.slot]) === type) return inputLink(node, link.slot);
  if (node.inputOfType === undefined) {
    // Once for the node, however many links reach it.
    const inputOfType = new Map<string, number>();
    node.inputs.forEach((input, index) => {
      const inputType = slotType(input);
      if (inputType !== undefined && !inputOfType.has(inputType)) inputOfType.set(inputType, index);
    });
    node.inputOfType = inputOfType;
  }
  const index = node.inputOfType.get(type);
  return index === undefined ? undefined : inputLink(node, index);
}

/** An array value as the API graph writes it, so that it is not taken for a link. */
function apiValue(value: unknown): unknown {
  return Array.isArray(value) ? { __value__: value } : value;
}

/** The value a primitive node gives: its first widget value. */
function primitiveValue(node: WorkflowNode): Source | undefined {
  if (!Array.isArray(node.values) || node.values.length === 0) return undefined;
  const value: unknown = node.values[0];
  return value === undefined || value === null ? undefined : { value: apiValue(value) };
}

const FOLLOWING = Symbol('following');

/** Follows links through the editor's own nodes, each link once for the whole graph. */
class LinkResolver {
  private readonly leadsTo = new Map<string, Source | null | typeof FOLLOWING>();

  constructor(
    private readonly nodes: Map<string, WorkflowNode>,
    private readonly links: Map<string, WorkflowLink>,
  ) {}

  /** Where the link leads, or null when nowhere: a missing link or node, a muted node, a cycle. */
  resolve(start: string): Source | null {
    const passed: string[] = [];
    let found: Source | null = null;
    for (let key: string | undefined = start; key !== undefined;) {
      const known = this.leadsTo.get(key);
      if (known !== undefined) {
        // Known from an earlier walk, or met again on this one: a cycle, which leads nowhere.
        found = known === FOLLOWING ? null : known;
        break;
      }
      this.leadsTo.set(key, FOLLOWING);
      passed.push(key);
      const link = this.links.get(key);
      const origin = link === undefined ? undefined : this.nodes.get(link.origin);
      key = undefined;
      if (link === undefined || origin === undefined) break;
      if (origin.type === PRIMITIVE) {
        found = primitiveValue(origin) ?? null;
      } else if (origin.type === REROUTE) {
        key = inputLink(origin, 0);
      } else if (origin.mode === BYPASSED) {
        key = bypassedLink(origin, link);
      } else if (origin.mode !== MUTED && !NOTES.has(origin.type)) {
        found = { from: origin.id, slot: link.slot };
      }
    }
    for (const key of passed) this.leadsTo.set(key, found);
    return found;
  }
}

function setInput(inputs: Record<string, unknown>, name: string, value: unknown): void {
  if (value !== undefined) inputs[name] = apiValue(value);
}

/**
 * The widget names a newer editor lists on the node's inputs (every widget input there, older
 * ones only those turned into inputs), each seed followed by the place of its control widget.
 */
function inputWidgetNames(node: WorkflowNode): string[] | undefined {
  const names: string[] = [];
  for (const input of node.inputs) {
    const name = member(asObject(member(asObject(input), 'widget')), 'name');
    if (typeof name !== 'string') continue;
    names.push(name);
    if (SEED_WIDGET_NAMES.has(name)) names.push(CONTROL_AFTER_GENERATE);
  }
  return names.length > 0 ? names : undefined;
}

/** Whether the value at `index` is a control widget's that follows an integer widget. */
function followsInteger(values: readonly unknown[], index: number): boolean {
  return index > 0 && isControlMode(values[index]) && Number.isInteger(values[index - 1]);
}

/**
 * Names the values in order. A control widget's value is left out where the names mark one,
 * and also where one follows an integer and more values are left than names (a custom node's
 * widget declared with a control); values past the names are left out.
 */
function nameValues(
  inputs: Record<string, unknown>,
  values: readonly unknown[],
  names: readonly string[],
): void {
  let at = 0;
  for (let n = 0; n < names.length && at < values.length; n++) {
    const name = names[n] as string;
    const value = values[at];
    if (name === CONTROL_AFTER_GENERATE) {
      // Saves from before the control widget existed have no value here; some write a boolean.
      if (isControlMode(value) || typeof value === 'boolean') at++;
      continue;
    }
    setInput(inputs, name, value);
    at++;
    if (
      names[n + 1] !== CONTROL_AFTER_GENERATE &&
      followsInteger(values, at) &&
      values.length - at > names.length - n - 1
    ) {
      at++;
    }
  }
}

/**
 * Names the values of a node whose widgets are not known: widget_<place in the list>, but the
 * first text "text", so that a custom text box's text is followed like any other prompt.
 */
function nameUnknownValues(inputs: Record<string, unknown>, values: readonly unknown[]): void {
  let textNamed = false;
  values.forEach((value, index) => {
    if (followsInteger(values, index)) return;
    if (!textNamed && typeof value === 'string') {
      textNamed = true;
      setInput(inputs, 'text', value);
    } else {
      setInput(inputs, `widget_${index}`, value);
    }
  });
}

function widgetInputs(node: WorkflowNode, inputs: Record<string, unknown>): void {
  const values = node.values;
  if (Array.isArray(values)) {
    const names = WIDGET_NAMES.get(node.type) ?? inputWidgetNames(node);
    if (names === undefined) nameUnknownValues(inputs, values as unknown[]);
    else nameValues(inputs, values as unknown[], names);
    return;
  }
  // Some custom node packs save their widget values as an object of name → value.
  const object = asObject(values);
  if (object === undefined) return;
  for (const name of Object.keys(object)) setInput(inputs, name, object[name]);
}

/** The node's inputs: its widget values, then its links, which win over a widget's value. */
function nodeInputs(node: WorkflowNode, resolver: LinkResolver): Record<string, unknown> {
  const inputs = Object.create(null) as Record<string, unknown>;
  widgetInputs(node, inputs);
  for (const entry of node.inputs) {
    const input = asObject(entry);
    const link = idKey(member(input, 'link'));
    if (link === undefined) continue;
    const ownName = member(input, 'name');
    const name =
      typeof ownName === 'string' ? ownName : member(asObject(member(input, 'widget')), 'name');
    if (typeof name !== 'string') continue;
    const source = resolver.resolve(link);
    if (source === null) continue;
    inputs[name] = 'value' in source ? source.value : [source.from, source.slot];
  }
  return inputs;
}

function isSent(node: WorkflowNode): boolean {
  return (
    node.mode !== MUTED &&
    node.mode !== BYPASSED &&
    node.type !== PRIMITIVE &&
    node.type !== REROUTE &&
    !NOTES.has(node.type)
  );
}

/**
 * The API graph for an editor workflow (`{ nodes, links }`), or undefined when the value is not
 * one (it has no list of nodes). Links to nodes or links the workflow lacks are left out.
 */
export function apiGraphFromWorkflow(workflow: unknown): ApiGraph | undefined {
  const nodeList = member(asObject(workflow), 'nodes');
  if (!Array.isArray(nodeList)) return undefined;
  const nodes = nodesOf(nodeList as unknown[]);
  const resolver = new LinkResolver(nodes, linksOf(arrayOf(member(asObject(workflow), 'links'))));
  const graph = Object.create(null) as ApiGraph;
  for (const node of nodes.values()) {
    if (!isSent(node)) continue;
    graph[node.id] = {
      class_type: node.type,
      inputs: nodeInputs(node, resolver),
      ...(typeof node.title === 'string' ? { _meta: { title: node.title } } : {}),
    };
  }
  return graph;
}
