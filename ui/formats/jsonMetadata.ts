// Generation data written as JSON, in the shapes generators write it: a node graph alone or in a
// wrapper ({ prompt: graph, workflow }), a hosted service's graph with its `extraMetadata`, the
// node editor's workflow alone, a front end's parameters nested in an outer object
// (`sui_image_params`), a wrapper holding JSON as text ({ "Comment": "{…}" }), NovelAI's
// settings with their version 4 character prompts, and flat settings under the many names tools
// give them (`prompt`/`Prompt`/`positive_prompt`, `use_stable_diffusion_model`,
// `base_model_name`…). Members that name nothing known stay, as settings, so the notes keep
// what the file said.
import { generation, NOTHING, withCut, type Found, type Generator } from './foundGeneration';
import { asObject, member, parseJsonText, type JsonText } from './jsonText';
import { generationFromNodeGraph } from './nodeGraph';
import { splitBracketedNegative } from './commandLineTexts';
import type { ParameterPair } from './webUiParameters';
import { apiGraphFromWorkflow } from './workflowGraph';

/** Wrappers holding JSON as text are opened this deep, no deeper. */
const MAX_WRAPPERS = 3;

/** A member's name as compared: lower case, letters and digits only. */
function normalName(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]/g, '');
}

/** The names each setting goes by, normalised, in order of preference. */
const NAMES = {
  // Draw Things names its prompt `c` (and its negative `uc`).
  prompt: ['prompt', 'positiveprompt', 'positive', 'textprompt', 'c'],
  negative: ['negativeprompt', 'negative', 'negprompt', 'uc'],
  steps: ['steps', 'numinferencesteps', 'samplingsteps'],
  sampler: ['sampler', 'samplername'],
  scheduler: ['scheduler'],
  cfg: ['cfgscale', 'guidancescale', 'cfg', 'scale'],
  seed: ['seed', 'noiseseed'],
  model: [
    'model',
    'modelname',
    'basemodel',
    'basemodelname',
    'usestablediffusionmodel',
    'sdmodel',
    'checkpoint',
    'ckptname',
    'modelweights',
  ],
  width: ['width'],
  height: ['height'],
  size: ['size', 'resolution'],
} as const;

const KNOWN: ReadonlySet<string> = new Set(Object.values(NAMES).flat());

/** The object's members under their normalised names, the first of each name. */
function byNormalName(object: Record<string, unknown>): Map<string, unknown> {
  const members = new Map<string, unknown>();
  for (const key of Object.keys(object)) {
    const name = normalName(key);
    if (!members.has(name)) members.set(name, object[key]);
  }
  return members;
}

function first(members: Map<string, unknown>, names: readonly string[]): unknown {
  for (const name of names) {
    const value = members.get(name);
    if (value !== undefined && value !== null && value !== '') return value;
  }
  return undefined;
}

function textMember(object: Record<string, unknown> | undefined, name: string): string {
  const value = member(object, name);
  return typeof value === 'string' ? value.trim() : '';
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

/** A model given as its name, or as an object naming it. */
function modelName(value: unknown): unknown {
  const model = asObject(value);
  if (model === undefined) return value;
  return member(model, 'model_name') ?? member(model, 'name') ?? member(model, 'title');
}

/**
 * The checkpoint a hosted service's resource list names, as the person chose it there: its
 * model's name and version ("Juggernaut XL v9") rather than the file or id the graph holds.
 */
export function resourceModelName(resources: unknown): string | undefined {
  if (!Array.isArray(resources)) return undefined;
  for (const entry of resources) {
    const resource = asObject(entry);
    const type = member(resource, 'type');
    if (typeof type === 'string' && !/checkpoint|model/i.test(type)) continue;
    const name = textMember(resource, 'modelName') || textMember(resource, 'name');
    if (name === '') continue;
    const version =
      textMember(resource, 'modelVersionName') ||
      textMember(resource, 'versionName') ||
      textMember(resource, 'version');
    return version === '' ? name : `${name} ${version}`;
  }
  return undefined;
}

/** The settings that are present, as text, in the order given. */
function settingPairs(json: JsonText, settings: readonly [string, unknown][]): ParameterPair[] {
  const pairs: ParameterPair[] = [];
  for (const [key, value] of settings) {
    if (typeof value === 'number' && Number.isFinite(value))
      pairs.push([key, json.numberText(value)]);
    else if (typeof value === 'string' && value.trim() !== '') pairs.push([key, value.trim()]);
    else if (typeof value === 'boolean') pairs.push([key, String(value)]);
  }
  return pairs;
}

/** A width or height given as a number, or as digits (one text per setting holds only text). */
function dimension(value: unknown): string | undefined {
  if (typeof value === 'number') return String(value);
  return typeof value === 'string' && /^\d{1,6}$/.test(value) ? value : undefined;
}

/** A size written as a pair, "(1152, 896)" as Fooocus writes its resolution, or "1152*896". */
const SIZE_PAIR = /^\(?(\d{1,6}), ?(\d{1,6})\)?$|^(\d{1,6}) ?[*×] ?(\d{1,6})$/;

/** The size as the web UIs write it, "WxH", when the settings tell it in any of these forms. */
function sizeOf(members: Map<string, unknown>): unknown {
  const width = dimension(first(members, NAMES.width));
  const height = dimension(first(members, NAMES.height));
  if (width !== undefined && height !== undefined) return `${width}x${height}`;
  const size = first(members, NAMES.size);
  const pair = typeof size === 'string' ? SIZE_PAIR.exec(size.trim()) : null;
  return pair === null ? size : `${pair[1] ?? pair[3]}x${pair[2] ?? pair[4]}`;
}

/**
 * Flat settings under any of their common names. The prompt may hold InvokeAI's bracketed
 * negative words ("a cat [blurry]") when no negative prompt is given.
 */
function fromSettings(
  json: JsonText,
  object: Record<string, unknown>,
  generator: Generator,
): Found {
  const members = byNormalName(object);
  let prompt = promptOf(first(members, NAMES.prompt));
  let negativePrompt = promptOf(first(members, NAMES.negative));
  if (negativePrompt === '' && generator === 'invokeai') {
    ({ prompt, negativePrompt } = splitBracketedNegative(prompt));
  }
  const model =
    resourceModelName(member(object, 'resources') ?? member(object, 'civitaiResources')) ??
    modelName(first(members, NAMES.model));
  const parameters = settingPairs(json, [
    ['Steps', first(members, NAMES.steps)],
    ['Sampler', first(members, NAMES.sampler)],
    ['Scheduler', first(members, NAMES.scheduler)],
    ['CFG scale', first(members, NAMES.cfg)],
    ['Seed', first(members, NAMES.seed)],
    ['Size', sizeOf(members)],
    ['Model', model],
  ]);
  // The rest of the plain members, under their own names: the notes keep what the file said.
  const others: [string, unknown][] = [];
  for (const key of Object.keys(object)) {
    if (!KNOWN.has(normalName(key))) others.push([key, object[key]]);
  }
  const known = parameters.length;
  parameters.push(...settingPairs(json, others));
  if (prompt === '' && negativePrompt === '' && known === 0) return NOTHING;
  return generation(generator, prompt, negativePrompt, parameters, undefined, json.cut === true);
}

/** JSON held as text inside JSON, parsed up to the same bounds. */
function innerJson(value: unknown): JsonText | undefined {
  if (typeof value !== 'string' || !/^\s*[{[]/.test(value)) return undefined;
  return parseJsonText(value);
}

/** Whether the object is an API node graph: id → { class_type, inputs }. */
function isApiGraph(object: Record<string, unknown>): boolean {
  for (const key of Object.keys(object)) {
    if (typeof member(asObject(object[key]), 'class_type') === 'string') return true;
  }
  return false;
}

/** The generation an API graph describes, the graph kept for choosing fields by hand. */
function fromNodeGraph(json: JsonText, graph: unknown): Found {
  const traced = generationFromNodeGraph(graph, (n) => json.numberText(n));
  if (traced === null) return NOTHING;
  const { prompt, negativePrompt, parameters } = traced;
  const cut = json.cut === true || traced.cut === true;
  const found = generation('node-graph', prompt, negativePrompt, parameters, undefined, cut);
  if (found.data === undefined) return found;
  return { ...found, data: { ...found.data, graph: { ...json, value: graph } } };
}

/** The API graph an object holds itself, as its `prompt` (object or text), or as a workflow. */
function graphOf(json: JsonText, object: Record<string, unknown>): JsonText | undefined {
  if (isApiGraph(object)) return json;
  const prompt = member(object, 'prompt');
  const promptObject = asObject(prompt);
  if (promptObject !== undefined && isApiGraph(promptObject))
    return { ...json, value: promptObject };
  const inner = innerJson(prompt);
  const innerObject = asObject(inner?.value);
  if (inner !== undefined && innerObject !== undefined && isApiGraph(innerObject)) return inner;
  const workflow = Array.isArray(member(object, 'nodes')) ? object : member(object, 'workflow');
  const converted = apiGraphFromWorkflow(asObject(workflow) ?? innerJson(workflow)?.value);
  return converted === undefined ? undefined : { ...json, value: converted };
}

/**
 * A hosted service's picture: the graph it ran, and beside it `extraMetadata` with the prompts
 * and settings as the person entered them and the resources they chose. What the person entered
 * wins; the graph adds what it lacks.
 */
function fromHosted(json: JsonText, extra: JsonText, graph: JsonText | undefined): Found {
  const entered = asObject(extra.value);
  const fromGraph = graph === undefined ? NOTHING : fromNodeGraph(graph, graph.value);
  if (entered === undefined) return fromGraph;
  const own = fromSettings(extra, entered, 'node-graph');
  const ownData = own.data;
  const graphData = fromGraph.data;
  if (ownData === undefined || graphData === undefined) return ownData ? own : fromGraph;
  const keys = new Set(ownData.parameters.map(([key]) => key));
  const parameters = [
    ...ownData.parameters,
    ...graphData.parameters.filter(([key]) => !keys.has(key)),
  ];
  const found = generation(
    'node-graph',
    ownData.prompt || graphData.prompt,
    ownData.negativePrompt || graphData.negativePrompt,
    parameters,
    undefined,
    own.cut || fromGraph.cut || json.cut === true,
  );
  return found.data === undefined
    ? found
    : { ...found, data: { ...found.data, graph: graphData.graph } };
}

/** A NovelAI version 4 prompt: the base caption, then each character's, in the order written. */
function captionsOf(value: unknown): string {
  const caption = asObject(member(asObject(value), 'caption'));
  const parts = [textMember(caption, 'base_caption')];
  const characters = member(caption, 'char_captions');
  if (Array.isArray(characters)) {
    for (const character of characters) parts.push(textMember(asObject(character), 'char_caption'));
  }
  return parts.filter((part) => part !== '').join('\n');
}

/**
 * NovelAI's settings (its "Comment"): the negative prompt as `uc`, or version 4's
 * `v4_prompt`/`v4_negative_prompt` with a caption for the whole picture and one for each
 * character. Without those, the prompt written beside it (its "Description") wins over the
 * settings' own copy.
 */
export function fromNovelAiSettings(
  json: JsonText | undefined,
  description: string,
  source: string,
): Found {
  const comment = asObject(json?.value);
  const v4 = captionsOf(member(comment, 'v4_prompt'));
  const prompt = v4 || description.trim() || textMember(comment, 'prompt');
  const negativePrompt =
    captionsOf(member(comment, 'v4_negative_prompt')) || textMember(comment, 'uc');
  const parameters =
    json === undefined || comment === undefined
      ? []
      : settingPairs(json, [
          ['Steps', member(comment, 'steps')],
          ['Sampler', member(comment, 'sampler')],
          ['CFG scale', member(comment, 'scale')],
          ['Seed', member(comment, 'seed')],
          [
            'Size',
            typeof member(comment, 'width') === 'number' &&
            typeof member(comment, 'height') === 'number'
              ? `${String(member(comment, 'width'))}x${String(member(comment, 'height'))}`
              : undefined,
          ],
        ]);
  if (source.trim() !== '') parameters.push(['Model', source.trim()]);
  return generation('novelai', prompt, negativePrompt, parameters, undefined, json?.cut === true);
}

/** Whether settings are NovelAI's: only NovelAI writes `uc` or version 4 captions. */
export function isNovelAiSettings(value: unknown): boolean {
  const object = asObject(value);
  // Draw Things writes `uc` too, beside its prompt as `c`.
  const uc = member(object, 'uc') !== undefined && member(object, 'c') === undefined;
  return uc || member(object, 'v4_prompt') !== undefined;
}

/**
 * Generation data in any of the JSON shapes above; `generator` names flat settings' writer when
 * the shape does not tell.
 */
export function fromJsonMetadata(json: JsonText, generator: Generator, wrappers = 0): Found {
  const object = asObject(json.value);
  if (object === undefined) return NOTHING;
  const graph = graphOf(json, object);
  const extra = member(object, 'extraMetadata');
  const extraJson = asObject(extra) !== undefined ? { ...json, value: extra } : innerJson(extra);
  if (extraJson !== undefined) return fromHosted(json, extraJson, graph);
  if (graph !== undefined) {
    const found = fromNodeGraph(graph, graph.value);
    if (found.data !== undefined) return withCut(found, json.cut);
  }
  const nested = asObject(member(object, 'sui_image_params'));
  if (nested !== undefined) return fromSettings(json, nested, 'json-parameters');
  if (isNovelAiSettings(object)) return fromNovelAiSettings(json, '', '');
  const comment = member(object, 'Comment');
  const inner = wrappers < MAX_WRAPPERS ? innerJson(comment) : undefined;
  if (inner !== undefined) {
    if (isNovelAiSettings(inner.value)) {
      const description = member(object, 'Description');
      const source = member(object, 'Source');
      return fromNovelAiSettings(
        inner,
        typeof description === 'string' ? description : '',
        typeof source === 'string' ? source : '',
      );
    }
    return withCut(fromJsonMetadata(inner, generator, wrappers + 1), json.cut);
  }
  return fromSettings(json, object, generator);
}
