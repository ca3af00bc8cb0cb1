import { describe, expect, it } from 'vitest';

import { generationFromNodeGraph } from './nodeGraph';
import { apiGraphFromWorkflow, type ApiGraph } from './workflowGraph';

// Workflows as the node-graph editor (ComfyUI) saves them, with the members the conversion does
// not read (positions, sizes, colours, properties) left out.

interface Slot {
  name: string;
  type: string;
  link?: number | null;
  links?: number[] | null;
  widget?: { name: string };
}

interface WorkflowNode {
  id: unknown;
  type: string;
  mode?: number;
  title?: string;
  inputs?: Slot[];
  outputs?: Slot[];
  widgets_values?: unknown;
}

type LinkRow = [number, number, number, number, number, string];

interface Workflow {
  nodes: WorkflowNode[];
  links: unknown[];
}

const PROMPT = 'beautiful scenery nature glass bottle landscape, , purple galaxy bottle,';
const SEED = 156680208700286;

/** The default text-to-image workflow as the editor saves it. */
function defaultWorkflow(): Workflow {
  return {
    nodes: [
      {
        id: 7,
        type: 'CLIPTextEncode',
        mode: 0,
        inputs: [{ name: 'clip', type: 'CLIP', link: 5 }],
        outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [6] }],
        widgets_values: ['text, watermark'],
      },
      {
        id: 6,
        type: 'CLIPTextEncode',
        mode: 0,
        inputs: [{ name: 'clip', type: 'CLIP', link: 3 }],
        outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [4] }],
        widgets_values: [PROMPT],
      },
      {
        id: 5,
        type: 'EmptyLatentImage',
        mode: 0,
        outputs: [{ name: 'LATENT', type: 'LATENT', links: [2] }],
        widgets_values: [512, 512, 1],
      },
      {
        id: 3,
        type: 'KSampler',
        mode: 0,
        inputs: [
          { name: 'model', type: 'MODEL', link: 1 },
          { name: 'positive', type: 'CONDITIONING', link: 4 },
          { name: 'negative', type: 'CONDITIONING', link: 6 },
          { name: 'latent_image', type: 'LATENT', link: 2 },
        ],
        outputs: [{ name: 'LATENT', type: 'LATENT', links: [7] }],
        widgets_values: [SEED, 'randomize', 20, 8, 'euler', 'normal', 1],
      },
      {
        id: 8,
        type: 'VAEDecode',
        mode: 0,
        inputs: [
          { name: 'samples', type: 'LATENT', link: 7 },
          { name: 'vae', type: 'VAE', link: 8 },
        ],
        outputs: [{ name: 'IMAGE', type: 'IMAGE', links: [9] }],
      },
      {
        id: 9,
        type: 'SaveImage',
        mode: 0,
        inputs: [{ name: 'images', type: 'IMAGE', link: 9 }],
        widgets_values: ['ComfyUI'],
      },
      {
        id: 4,
        type: 'CheckpointLoaderSimple',
        mode: 0,
        outputs: [
          { name: 'MODEL', type: 'MODEL', links: [1] },
          { name: 'CLIP', type: 'CLIP', links: [3, 5] },
          { name: 'VAE', type: 'VAE', links: [8] },
        ],
        widgets_values: ['v1-5-pruned-emaonly.ckpt'],
      },
    ],
    links: [
      [1, 4, 0, 3, 0, 'MODEL'],
      [2, 5, 0, 3, 3, 'LATENT'],
      [3, 4, 1, 6, 0, 'CLIP'],
      [4, 6, 0, 3, 1, 'CONDITIONING'],
      [5, 4, 1, 7, 0, 'CLIP'],
      [6, 7, 0, 3, 2, 'CONDITIONING'],
      [7, 3, 0, 8, 0, 'LATENT'],
      [8, 4, 2, 8, 1, 'VAE'],
      [9, 8, 0, 9, 0, 'IMAGE'],
    ] satisfies LinkRow[],
  };
}

function nodeOf(workflow: Workflow, id: number): WorkflowNode {
  const found = workflow.nodes.find((node) => node.id === id);
  if (found === undefined) throw new Error(`no node ${id}`);
  return found;
}

/** Points the link with id `linkId` at a new origin, as the editor does when it is rewired. */
function relink(workflow: Workflow, linkId: number, origin: number, slot: number): void {
  const row = workflow.links.find((link) => (link as LinkRow)[0] === linkId) as LinkRow;
  row[1] = origin;
  row[2] = slot;
}

function convert(workflow: unknown): ApiGraph {
  const graph = apiGraphFromWorkflow(workflow);
  if (graph === undefined) throw new Error('not taken for a workflow');
  return graph;
}

function traced(workflow: unknown) {
  const generation = generationFromNodeGraph(convert(workflow));
  if (generation === null) throw new Error('no sampler found');
  return {
    prompt: generation.prompt,
    negativePrompt: generation.negativePrompt,
    settings: Object.fromEntries(generation.parameters),
  };
}

const DEFAULT_SETTINGS = {
  Steps: '20',
  Sampler: 'euler',
  Scheduler: 'normal',
  'CFG scale': '8',
  Seed: String(SEED),
  Model: 'v1-5-pruned-emaonly.ckpt',
};

const tracedCases: {
  name: string;
  workflow: () => Workflow;
  prompt: string;
  negativePrompt?: string;
  settings: Partial<typeof DEFAULT_SETTINGS>;
}[] = [
  {
    name: 'the default workflow',
    workflow: defaultWorkflow,
    prompt: PROMPT,
    settings: DEFAULT_SETTINGS,
  },
  {
    // The editor's built-in default graph, saved unchanged, writes true for the seed's control.
    name: 'the built-in default graph with true in the control widget’s place',
    workflow: () => {
      const workflow = defaultWorkflow();
      nodeOf(workflow, 3).widgets_values = [SEED, true, 20, 8, 'euler', 'normal', 1];
      return workflow;
    },
    prompt: PROMPT,
    settings: DEFAULT_SETTINGS,
  },
  {
    // Newer editors save the links as objects.
    name: 'links written as objects',
    workflow: () => {
      const workflow = defaultWorkflow();
      workflow.links = (workflow.links as LinkRow[]).map(
        ([id, origin_id, origin_slot, target_id, target_slot, type]) => ({
          id,
          origin_id,
          origin_slot,
          target_id,
          target_slot,
          type,
        }),
      );
      return workflow;
    },
    prompt: PROMPT,
    settings: DEFAULT_SETTINGS,
  },
  {
    // The seed widget turned into an input and fed by the editor's primitive node; the
    // sampler's own seed value is stale, as after the primitive changed it between runs.
    name: 'a primitive node feeding the seed',
    workflow: () => {
      const workflow = defaultWorkflow();
      const sampler = nodeOf(workflow, 3);
      sampler.inputs?.push({ name: 'seed', type: 'INT', widget: { name: 'seed' }, link: 10 });
      sampler.widgets_values = [1, 'fixed', 20, 8, 'euler', 'normal', 1];
      workflow.nodes.push({
        id: 10,
        type: 'PrimitiveNode',
        mode: 0,
        outputs: [{ name: 'INT', type: 'INT', links: [10], widget: { name: 'seed' } }],
        widgets_values: [777, 'increment'],
      });
      workflow.links.push([10, 10, 0, 3, 4, 'INT']);
      return workflow;
    },
    prompt: PROMPT,
    settings: { ...DEFAULT_SETTINGS, Seed: '777' },
  },
  {
    // Reroute nodes on the way of the positive prompt (two in a row) and of the model.
    name: 'a reroute chain',
    workflow: () => {
      const workflow = defaultWorkflow();
      const reroute = (id: number, link: number, type: string, out: number): WorkflowNode => ({
        id,
        type: 'Reroute',
        mode: 0,
        inputs: [{ name: '', type: '*', link }],
        outputs: [{ name: '', type, links: [out] }],
      });
      workflow.nodes.push(
        reroute(20, 20, 'CONDITIONING', 21),
        reroute(21, 21, 'CONDITIONING', 4),
        reroute(22, 22, 'MODEL', 1),
      );
      workflow.links.push(
        [20, 6, 0, 20, 0, 'CONDITIONING'],
        [21, 20, 0, 21, 0, 'CONDITIONING'],
        [22, 4, 0, 22, 0, 'MODEL'],
      );
      relink(workflow, 4, 21, 0);
      relink(workflow, 1, 22, 0);
      return workflow;
    },
    prompt: PROMPT,
    settings: DEFAULT_SETTINGS,
  },
  {
    name: 'a bypassed LoRA loader',
    workflow: () => withBypassedLora(defaultWorkflow()),
    prompt: PROMPT,
    settings: DEFAULT_SETTINGS,
  },
  {
    // A custom pack's text box (a type no table knows) feeding the prompt's text input; its
    // seed and seed control come before the text.
    name: 'an unknown custom text node',
    workflow: () => {
      const workflow = defaultWorkflow();
      const encoder = nodeOf(workflow, 6);
      encoder.inputs?.push({ name: 'text', type: 'STRING', widget: { name: 'text' }, link: 30 });
      encoder.widgets_values = [''];
      workflow.nodes.push({
        id: 30,
        type: 'WildcardPromptBox',
        mode: 0,
        outputs: [{ name: 'STRING', type: 'STRING', links: [30] }],
        widgets_values: [42, 'randomize', 'a lighthouse at dusk', 'enabled'],
      });
      workflow.links.push([30, 30, 0, 6, 1, 'STRING']);
      return workflow;
    },
    prompt: 'a lighthouse at dusk',
    settings: DEFAULT_SETTINGS,
  },
  {
    // Neither muted node runs, so neither is read.
    name: 'muted nodes',
    workflow: () => withMutedNodes(defaultWorkflow()),
    prompt: PROMPT,
    settings: DEFAULT_SETTINGS,
  },
];

/**
 * A muted prompt combined into the positive one, and a muted sampler with a higher id that also
 * reaches a save node.
 */
function withMutedNodes(workflow: Workflow): Workflow {
  workflow.nodes.push(
    {
      id: 12,
      type: 'CLIPTextEncode',
      mode: 2,
      inputs: [{ name: 'clip', type: 'CLIP', link: 12 }],
      outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [14] }],
      widgets_values: ['muted words'],
    },
    {
      id: 13,
      type: 'ConditioningCombine',
      mode: 0,
      inputs: [
        { name: 'conditioning_1', type: 'CONDITIONING', link: 13 },
        { name: 'conditioning_2', type: 'CONDITIONING', link: 14 },
      ],
      outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [4] }],
    },
    {
      id: 50,
      type: 'KSampler',
      mode: 2,
      inputs: [
        { name: 'model', type: 'MODEL', link: 50 },
        { name: 'positive', type: 'CONDITIONING', link: 51 },
        { name: 'negative', type: 'CONDITIONING', link: 52 },
        { name: 'latent_image', type: 'LATENT', link: 53 },
      ],
      outputs: [{ name: 'LATENT', type: 'LATENT', links: [54] }],
      widgets_values: [99, 'fixed', 5, 2, 'ddim', 'simple', 1],
    },
    {
      id: 51,
      type: 'VAEDecode',
      mode: 0,
      inputs: [
        { name: 'samples', type: 'LATENT', link: 54 },
        { name: 'vae', type: 'VAE', link: 55 },
      ],
      outputs: [{ name: 'IMAGE', type: 'IMAGE', links: [56] }],
    },
    {
      id: 52,
      type: 'SaveImage',
      mode: 0,
      inputs: [{ name: 'images', type: 'IMAGE', link: 56 }],
      widgets_values: ['muted'],
    },
  );
  workflow.links.push(
    [12, 4, 1, 12, 0, 'CLIP'],
    [13, 6, 0, 13, 0, 'CONDITIONING'],
    [14, 12, 0, 13, 1, 'CONDITIONING'],
    [50, 4, 0, 50, 0, 'MODEL'],
    [51, 6, 0, 50, 1, 'CONDITIONING'],
    [52, 7, 0, 50, 2, 'CONDITIONING'],
    [53, 5, 0, 50, 3, 'LATENT'],
    [54, 50, 0, 51, 0, 'LATENT'],
    [55, 4, 2, 51, 1, 'VAE'],
    [56, 51, 0, 52, 0, 'IMAGE'],
  );
  relink(workflow, 4, 13, 0);
  return workflow;
}

/**
 * A LoRA loader between the checkpoint and the sampler and prompts, bypassed: its MODEL output
 * passes on its model input, its CLIP output (slot 1) its clip input (slot 1).
 */
function withBypassedLora(workflow: Workflow): Workflow {
  workflow.nodes.push({
    id: 10,
    type: 'LoraLoader',
    mode: 4,
    inputs: [
      { name: 'model', type: 'MODEL', link: 10 },
      { name: 'clip', type: 'CLIP', link: 11 },
    ],
    outputs: [
      { name: 'MODEL', type: 'MODEL', links: [1] },
      { name: 'CLIP', type: 'CLIP', links: [3, 5] },
    ],
    widgets_values: ['detail.safetensors', 0.8, 0.8],
  });
  workflow.links.push([10, 4, 0, 10, 0, 'MODEL'], [11, 4, 1, 10, 1, 'CLIP']);
  relink(workflow, 1, 10, 0);
  relink(workflow, 3, 10, 1);
  relink(workflow, 5, 10, 1);
  return workflow;
}

describe('apiGraphFromWorkflow, read by the node-graph reader', () => {
  it.each(tracedCases)('$name', ({ workflow, prompt, negativePrompt, settings }) => {
    const result = traced(workflow());
    expect(result.prompt).toBe(prompt);
    expect(result.negativePrompt).toBe(negativePrompt ?? 'text, watermark');
    expect(result.settings).toMatchObject(settings);
  });
});

describe('apiGraphFromWorkflow', () => {
  it('names the default workflow’s widget values and links as the API graph does', () => {
    const graph = convert(defaultWorkflow());
    expect(Object.keys(graph).sort()).toEqual(['3', '4', '5', '6', '7', '8', '9']);
    expect(graph['3']).toEqual({
      class_type: 'KSampler',
      inputs: {
        seed: SEED,
        steps: 20,
        cfg: 8,
        sampler_name: 'euler',
        scheduler: 'normal',
        denoise: 1,
        model: ['4', 0],
        positive: ['6', 0],
        negative: ['7', 0],
        latent_image: ['5', 0],
      },
    });
    expect(graph['5']?.inputs).toEqual({ width: 512, height: 512, batch_size: 1 });
    expect(graph['7']?.inputs).toEqual({ text: 'text, watermark', clip: ['4', 1] });
    expect(graph['8']?.inputs).toEqual({ samples: ['3', 0], vae: ['4', 2] });
  });

  it('converts an SDXL base and refiner pair of advanced samplers', () => {
    // The SDXL base + refiner workflow as the editor saves it: the base sampler returns with
    // leftover noise at step 20, the refiner finishes from there.
    const workflow: Workflow = {
      nodes: [
        {
          id: 4,
          type: 'CheckpointLoaderSimple',
          outputs: [
            { name: 'MODEL', type: 'MODEL', links: [1] },
            { name: 'CLIP', type: 'CLIP', links: [3, 5] },
            { name: 'VAE', type: 'VAE', links: [] },
          ],
          widgets_values: ['sd_xl_base_1.0.safetensors'],
        },
        {
          id: 12,
          type: 'CheckpointLoaderSimple',
          outputs: [
            { name: 'MODEL', type: 'MODEL', links: [14] },
            { name: 'CLIP', type: 'CLIP', links: [15, 16] },
            { name: 'VAE', type: 'VAE', links: [17] },
          ],
          widgets_values: ['sd_xl_refiner_1.0.safetensors'],
        },
        {
          id: 6,
          type: 'CLIPTextEncodeSDXL',
          inputs: [{ name: 'clip', type: 'CLIP', link: 3 }],
          outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [4] }],
          widgets_values: [4096, 4096, 0, 0, 4096, 4096, 'a fox in snow', 'a fox in snow'],
        },
        {
          id: 7,
          type: 'CLIPTextEncodeSDXL',
          inputs: [{ name: 'clip', type: 'CLIP', link: 5 }],
          outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [6] }],
          widgets_values: [4096, 4096, 0, 0, 4096, 4096, 'blurry', 'blurry'],
        },
        {
          id: 15,
          type: 'CLIPTextEncodeSDXLRefiner',
          inputs: [{ name: 'clip', type: 'CLIP', link: 15 }],
          outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [18] }],
          widgets_values: [6, 1024, 1024, 'a fox in snow'],
        },
        {
          id: 16,
          type: 'CLIPTextEncodeSDXLRefiner',
          inputs: [{ name: 'clip', type: 'CLIP', link: 16 }],
          outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [19] }],
          widgets_values: [2.5, 1024, 1024, 'blurry'],
        },
        {
          id: 5,
          type: 'EmptyLatentImage',
          outputs: [{ name: 'LATENT', type: 'LATENT', links: [2] }],
          widgets_values: [1024, 1024, 1],
        },
        {
          id: 10,
          type: 'KSamplerAdvanced',
          title: 'KSampler (Advanced) - BASE',
          inputs: [
            { name: 'model', type: 'MODEL', link: 1 },
            { name: 'positive', type: 'CONDITIONING', link: 4 },
            { name: 'negative', type: 'CONDITIONING', link: 6 },
            { name: 'latent_image', type: 'LATENT', link: 2 },
          ],
          outputs: [{ name: 'LATENT', type: 'LATENT', links: [13] }],
          widgets_values: [
            'enable',
            721897303308196,
            'randomize',
            25,
            8,
            'euler',
            'normal',
            0,
            20,
            'enable',
          ],
        },
        {
          id: 11,
          type: 'KSamplerAdvanced',
          title: 'KSampler (Advanced) - REFINER',
          inputs: [
            { name: 'model', type: 'MODEL', link: 14 },
            { name: 'positive', type: 'CONDITIONING', link: 18 },
            { name: 'negative', type: 'CONDITIONING', link: 19 },
            { name: 'latent_image', type: 'LATENT', link: 13 },
          ],
          outputs: [{ name: 'LATENT', type: 'LATENT', links: [20] }],
          widgets_values: ['disable', 0, 'fixed', 25, 8, 'euler', 'normal', 20, 10000, 'disable'],
        },
      ],
      links: [
        [1, 4, 0, 10, 0, 'MODEL'],
        [2, 5, 0, 10, 3, 'LATENT'],
        [3, 4, 1, 6, 0, 'CLIP'],
        [4, 6, 0, 10, 1, 'CONDITIONING'],
        [5, 4, 1, 7, 0, 'CLIP'],
        [6, 7, 0, 10, 2, 'CONDITIONING'],
        [13, 10, 0, 11, 3, 'LATENT'],
        [14, 12, 0, 11, 0, 'MODEL'],
        [15, 12, 1, 15, 0, 'CLIP'],
        [16, 12, 1, 16, 0, 'CLIP'],
        [18, 15, 0, 11, 1, 'CONDITIONING'],
        [19, 16, 0, 11, 2, 'CONDITIONING'],
      ] satisfies LinkRow[],
    };
    const graph = convert(workflow);
    const shared = { steps: 25, cfg: 8, sampler_name: 'euler', scheduler: 'normal' };
    expect(graph['10']).toEqual({
      class_type: 'KSamplerAdvanced',
      _meta: { title: 'KSampler (Advanced) - BASE' },
      inputs: {
        ...shared,
        add_noise: 'enable',
        noise_seed: 721897303308196,
        start_at_step: 0,
        end_at_step: 20,
        return_with_leftover_noise: 'enable',
        model: ['4', 0],
        positive: ['6', 0],
        negative: ['7', 0],
        latent_image: ['5', 0],
      },
    });
    expect(graph['11']?.inputs).toEqual({
      ...shared,
      add_noise: 'disable',
      noise_seed: 0,
      start_at_step: 20,
      end_at_step: 10000,
      return_with_leftover_noise: 'disable',
      model: ['12', 0],
      positive: ['15', 0],
      negative: ['16', 0],
      latent_image: ['10', 0],
    });
    expect(graph['6']?.inputs).toEqual({
      width: 4096,
      height: 4096,
      crop_w: 0,
      crop_h: 0,
      target_width: 4096,
      target_height: 4096,
      text_g: 'a fox in snow',
      text_l: 'a fox in snow',
      clip: ['4', 1],
    });
    expect(graph['16']?.inputs).toEqual({
      ascore: 2.5,
      width: 1024,
      height: 1024,
      text: 'blurry',
      clip: ['12', 1],
    });
  });

  it('links past a bypassed node to its input of the same type, and leaves the node out', () => {
    const graph = convert(withBypassedLora(defaultWorkflow()));
    expect(graph['10']).toBeUndefined();
    expect(graph['3']?.inputs.model).toEqual(['4', 0]);
    expect(graph['6']?.inputs.clip).toEqual(['4', 1]);
    expect(graph['7']?.inputs.clip).toEqual(['4', 1]);
  });

  it('leaves muted nodes out, and the links to them', () => {
    const graph = convert(withMutedNodes(defaultWorkflow()));
    expect(graph['12']).toBeUndefined();
    expect(graph['50']).toBeUndefined();
    expect(graph['13']?.inputs).toEqual({ conditioning_1: ['6', 0] });
    expect(graph['51']?.inputs).toEqual({ vae: ['4', 2] });
  });

  it('names the values of an unknown type by the widgets its inputs list', () => {
    // A newer editor lists every widget input on the node; a custom sampler's seed is followed
    // by its control value, and the cfg widget, turned into an input, is fed by a link.
    const workflow = defaultWorkflow();
    const sampler = nodeOf(workflow, 3);
    sampler.type = 'KSamplerWithPreview';
    sampler.inputs = [
      ...(sampler.inputs ?? []),
      { name: 'seed', type: 'INT', widget: { name: 'seed' }, link: null },
      { name: 'steps', type: 'INT', widget: { name: 'steps' }, link: null },
      { name: 'cfg', type: 'FLOAT', widget: { name: 'cfg' }, link: 40 },
      { name: 'sampler_name', type: 'COMBO', widget: { name: 'sampler_name' }, link: null },
      { name: 'scheduler', type: 'COMBO', widget: { name: 'scheduler' }, link: null },
      { name: 'preview', type: 'BOOLEAN', widget: { name: 'preview' }, link: null },
    ];
    sampler.widgets_values = [5, 'fixed', 30, 6.5, 'dpmpp_2m', 'karras', true];
    workflow.nodes.push({
      id: 40,
      type: 'PrimitiveFloat',
      outputs: [{ name: 'FLOAT', type: 'FLOAT', links: [40] }],
      widgets_values: [4.5],
    });
    workflow.links.push([40, 40, 0, 3, 6, 'FLOAT']);
    const graph = convert(workflow);
    expect(graph['3']?.inputs).toEqual({
      seed: 5,
      steps: 30,
      cfg: ['40', 0],
      sampler_name: 'dpmpp_2m',
      scheduler: 'karras',
      preview: true,
      model: ['4', 0],
      positive: ['6', 0],
      negative: ['7', 0],
      latent_image: ['5', 0],
    });
    expect(graph['40']?.inputs).toEqual({ value: 4.5 });
  });

  it.each([
    {
      // A custom pack's node with a control widget on an integer not named seed.
      name: 'a control value after an integer the names do not account for',
      values: [3, 'increment', 'a caption'],
      widgets: ['count', 'caption'],
      expected: { count: 3, caption: 'a caption' },
    },
    {
      name: 'values past the named widgets, left out',
      values: ['a caption', 7, 'extra'],
      widgets: ['caption', 'length'],
      expected: { caption: 'a caption', length: 7 },
    },
    {
      name: 'no names: places, the first text named text, a control value left out',
      values: [12, 'fixed', 0.5, 'first words', 'second words'],
      widgets: [],
      expected: { widget_0: 12, widget_2: 0.5, text: 'first words', widget_4: 'second words' },
    },
    {
      name: 'a list value, wrapped so that it is not taken for a link',
      values: [['4', 0]],
      widgets: [],
      expected: { widget_0: { __value__: ['4', 0] } },
    },
  ])('names $name', ({ values, widgets, expected }) => {
    const graph = convert({
      nodes: [
        {
          id: 1,
          type: 'SomePackNode',
          inputs: widgets.map((name) => ({ name, type: 'STRING', widget: { name }, link: null })),
          widgets_values: values,
        },
      ],
      links: [],
    });
    expect(graph['1']?.inputs).toEqual(expected);
  });

  it('takes widget values saved as an object as the inputs, and titles as _meta', () => {
    const graph = convert({
      nodes: [
        {
          id: 1,
          type: 'VideoCombinePack',
          title: 'Combine frames',
          inputs: [{ name: 'images', type: 'IMAGE', link: 1 }],
          widgets_values: { frame_rate: 8, filename_prefix: 'clip', images: 'stale' },
        },
        { id: 2, type: 'LoadImage', outputs: [{ name: 'IMAGE', type: 'IMAGE', links: [1] }] },
      ],
      links: [[1, 2, 0, 1, 0, 'IMAGE']],
    });
    expect(graph['1']).toEqual({
      class_type: 'VideoCombinePack',
      _meta: { title: 'Combine frames' },
      inputs: { frame_rate: 8, filename_prefix: 'clip', images: ['2', 0] },
    });
  });
});

describe('apiGraphFromWorkflow on hostile input', () => {
  it.each([null, 'nodes', [], {}, { nodes: {} }, { nodes: 'x', links: [] }])(
    'gives undefined for %j, which is no workflow',
    (value) => {
      expect(apiGraphFromWorkflow(value)).toBeUndefined();
    },
  );

  it('ends cycles of reroutes and of bypassed nodes, leaving their links out', () => {
    const workflow = defaultWorkflow();
    workflow.nodes.push(
      { id: 20, type: 'Reroute', inputs: [{ name: '', type: '*', link: 21 }] },
      { id: 21, type: 'Reroute', inputs: [{ name: '', type: '*', link: 20 }] },
      {
        id: 22,
        type: 'ConditioningCombine',
        mode: 4,
        inputs: [{ name: 'conditioning_1', type: 'CONDITIONING', link: 23 }],
        outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [22] }],
      },
      {
        id: 23,
        type: 'ConditioningCombine',
        mode: 4,
        inputs: [{ name: 'conditioning_1', type: 'CONDITIONING', link: 22 }],
        outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [23] }],
      },
    );
    workflow.links.push(
      [20, 20, 0, 21, 0, '*'],
      [21, 21, 0, 20, 0, '*'],
      [22, 22, 0, 23, 0, 'CONDITIONING'],
      [23, 23, 0, 22, 0, 'CONDITIONING'],
    );
    relink(workflow, 4, 20, 0);
    relink(workflow, 6, 22, 0);
    const graph = convert(workflow);
    expect(graph['3']?.inputs.positive).toBeUndefined();
    expect(graph['3']?.inputs.negative).toBeUndefined();
    expect(graph['3']?.inputs.model).toEqual(['4', 0]);
    expect(traced(workflow).settings).toMatchObject({ Seed: String(SEED) });
  });

  it('converts a workflow of 100,000 nodes: a long chain, and many links into its end', () => {
    // The model reaches the sampler through 50,000 reroutes and bypassed LoRA loaders in turn,
    // and 50,000 further nodes each take it from the chain's last node.
    const workflow = defaultWorkflow();
    const chain = 50_000;
    let from = 4;
    for (let i = 0; i < chain; i++) {
      const id = 1000 + i;
      const link = 1000 + i;
      workflow.nodes.push({
        id,
        type: i % 2 === 0 ? 'Reroute' : 'LoraLoaderModelOnly',
        mode: i % 2 === 0 ? 0 : 4,
        inputs: [{ name: 'model', type: 'MODEL', link }],
        outputs: [{ name: 'MODEL', type: 'MODEL', links: [] }],
        widgets_values: ['style.safetensors', 1],
      });
      workflow.links.push([link, from, 0, id, 0, 'MODEL']);
      from = id;
    }
    relink(workflow, 1, from, 0);
    for (let i = 0; i < 50_000; i++) {
      const id = 100_000 + i;
      workflow.nodes.push({
        id,
        type: 'ModelSamplingDiscrete',
        inputs: [{ name: 'model', type: 'MODEL', link: id }],
        widgets_values: ['eps', false],
      });
      workflow.links.push([id, from, 0, id, 0, 'MODEL']);
    }
    const graph = convert(workflow);
    expect(Object.keys(graph)).toHaveLength(7 + 50_000);
    expect(graph['3']?.inputs.model).toEqual(['4', 0]);
    expect(graph['149999']?.inputs).toEqual({ sampling: 'eps', zsnr: false, model: ['4', 0] });
    expect(traced(workflow).settings.Model).toBe('v1-5-pruned-emaonly.ckpt');
  });

  it('leaves out links to missing nodes and links, odd ids, and pollutes no prototype', () => {
    // Parsed from text, as a file's JSON is, so that "__proto__" is an own member.
    const workflow: unknown = JSON.parse(
      JSON.stringify(defaultWorkflow())
        .replace('"links":[[1,', '"links":[null,"x",[1],{"id":"a"},[77,404,0,8,1,"VAE"],[1,')
        .replace(
          '"nodes":[',
          '"nodes":[{"id":{},"type":"KSampler"},{"id":5,"type":"EmptyLatentImage","widgets_values":[64,64,1]},' +
            '{"id":"__proto__","type":"CLIPTextEncode","widgets_values":["proto text"],' +
            '"inputs":[{"name":"__proto__","type":"CLIP","link":3}]},' +
            '{"id":"odd:1","type":"PackNode","widgets_values":{"__proto__":{"polluted":true},"toString":1}},',
        ),
    );
    const nodes = (workflow as Workflow).nodes;
    // The negative prompt's link id has no entry; the decoder's vae link comes from a node that
    // is not there.
    (nodes.find((node) => node.id === 3)?.inputs as Slot[])[2]!.link = 999;
    (nodes.find((node) => node.id === 8)?.inputs as Slot[])[1]!.link = 77;

    const graph = convert(workflow);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.hasOwn(graph, '__proto__')).toBe(true);
    expect(graph['__proto__']?.inputs).toEqual(
      Object.fromEntries([
        ['text', 'proto text'],
        ['__proto__', ['4', 1]],
      ]),
    );
    expect(Object.hasOwn(graph['odd:1']?.inputs ?? {}, '__proto__')).toBe(true);
    // The first of two nodes with one id is kept.
    expect(graph['5']?.inputs).toEqual({ width: 64, height: 64, batch_size: 1 });
    expect(graph['3']?.inputs.negative).toBeUndefined();
    expect(graph['8']?.inputs).toEqual({ samples: ['3', 0] });
    expect(traced(workflow)).toMatchObject({ prompt: PROMPT, negativePrompt: '' });
  });
});
