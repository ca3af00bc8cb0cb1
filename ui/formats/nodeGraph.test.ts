import { describe, expect, it } from 'vitest';

import { compareNodeIds, generationFromNodeGraph, type NodeGraphGeneration } from './nodeGraph';

type Graph = Record<string, { class_type: string; inputs: Record<string, unknown> }>;

const node = (class_type: string, inputs: Record<string, unknown> = {}) => ({ class_type, inputs });

/** A plain text-to-image graph: checkpoint, two prompts, one sampler, decode, save. */
function txt2img(): Graph {
  return {
    '4': node('CheckpointLoaderSimple', { ckpt_name: 'base.safetensors' }),
    '5': node('EmptyLatentImage', { width: 512, height: 512, batch_size: 1 }),
    '6': node('CLIPTextEncode', { text: 'a red fox', clip: ['4', 1] }),
    '7': node('CLIPTextEncode', { text: 'blurry', clip: ['4', 1] }),
    '3': node('KSampler', {
      seed: 42,
      steps: 20,
      cfg: 7,
      sampler_name: 'euler',
      scheduler: 'normal',
      denoise: 1,
      model: ['4', 0],
      positive: ['6', 0],
      negative: ['7', 0],
      latent_image: ['5', 0],
    }),
    '8': node('VAEDecode', { samples: ['3', 0], vae: ['4', 2] }),
    '9': node('SaveImage', { filename_prefix: 'ComfyUI', images: ['8', 0] }),
  };
}

/** The settings in the order the reader gives them. */
function settings(values: Record<string, string>): [string, string][] {
  return Object.entries(values);
}

const BASE_SETTINGS = settings({
  Steps: '20',
  Sampler: 'euler',
  Scheduler: 'normal',
  'CFG scale': '7',
  Seed: '42',
  Model: 'base.safetensors',
});

const cases: { name: string; graph: () => unknown; expected: NodeGraphGeneration | null }[] = [
  {
    name: 'a plain text-to-image graph',
    graph: txt2img,
    expected: { prompt: 'a red fox', negativePrompt: 'blurry', parameters: BASE_SETTINGS },
  },
  {
    name: 'a second pass after a latent upscale, and an unsaved sampler with a higher id',
    graph: () => ({
      ...txt2img(),
      '10': node('LatentUpscale', { samples: ['3', 0], width: 1024, height: 1024 }),
      '11': node('KSampler', {
        ...txt2img()['3']?.inputs,
        seed: 43,
        steps: 12,
        latent_image: ['10', 0],
      }),
      '8': node('VAEDecode', { samples: ['11', 0], vae: ['4', 2] }),
      '50': node('KSampler', { ...txt2img()['3']?.inputs, seed: 99 }),
    }),
    expected: {
      prompt: 'a red fox',
      negativePrompt: 'blurry',
      parameters: settings({
        Steps: '12',
        Sampler: 'euler',
        Scheduler: 'normal',
        'CFG scale': '7',
        Seed: '43',
        Model: 'base.safetensors',
      }),
    },
  },
  {
    name: 'a refiner after a base pass with a higher id, its checkpoint behind LoRA loaders and model patches',
    graph: () => ({
      '1': node('CheckpointLoaderSimple', { ckpt_name: 'sdxl_base.safetensors' }),
      '2': node('CheckpointLoaderSimple', { ckpt_name: 'sdxl_refiner.safetensors' }),
      '3': node('LoraLoader', { model: ['2', 0], clip: ['2', 1], lora_name: 'detail.safetensors' }),
      '4': node('ModelSamplingDiscrete', { model: ['3', 0], sampling: 'eps' }),
      '5': node('CLIPTextEncodeSDXL', { text_g: 'a fox', text_l: 'in snow', clip: ['1', 1] }),
      '6': node('CLIPTextEncodeSDXL', { text_g: 'blurry', text_l: 'blurry', clip: ['1', 1] }),
      '7': node('CLIPTextEncodeSDXLRefiner', { text: 'a fox in snow', ascore: 6, clip: ['3', 1] }),
      '8': node('CLIPTextEncodeSDXLRefiner', { text: 'blurry', ascore: 2.5, clip: ['3', 1] }),
      '30': node('KSamplerAdvanced', {
        noise_seed: 5,
        steps: 30,
        cfg: 6,
        sampler_name: 'dpmpp_2m',
        scheduler: 'karras',
        model: ['1', 0],
        positive: ['5', 0],
        negative: ['6', 0],
        latent_image: ['20', 0],
      }),
      '11': node('KSamplerAdvanced', {
        noise_seed: 5,
        steps: 30,
        cfg: 6,
        sampler_name: 'dpmpp_2m',
        scheduler: 'karras',
        model: ['4', 0],
        positive: ['7', 0],
        negative: ['8', 0],
        latent_image: ['30', 0],
      }),
      '12': node('VAEDecode', { samples: ['11', 0], vae: ['2', 2] }),
      '13': node('ImageUpscaleWithModel', { image: ['12', 0], upscale_model: ['14', 0] }),
      '14': node('UpscaleModelLoader', { model_name: '4x.pth' }),
      '15': node('SaveImage', { images: ['13', 0] }),
      '16': node('PreviewImage', { images: ['17', 0] }),
      '17': node('VAEDecode', { samples: ['30', 0], vae: ['1', 2] }),
      '20': node('EmptyLatentImage', { width: 1024, height: 1024 }),
    }),
    expected: {
      prompt: 'a fox in snow',
      negativePrompt: 'blurry',
      parameters: settings({
        Steps: '30',
        Sampler: 'dpmpp_2m',
        Scheduler: 'karras',
        'CFG scale': '6',
        Seed: '5',
        Model: 'sdxl_refiner.safetensors',
      }),
    },
  },
  {
    name: 'conditioning through combine, set-area and control-net nodes; SDXL halves joined',
    graph: () => ({
      ...txt2img(),
      '6': node('CLIPTextEncodeSDXL', { text_g: 'a red fox', text_l: 'in snow' }),
      '20': node('CLIPTextEncode', { text: 'a moon', clip: ['4', 1] }),
      '21': node('ConditioningSetArea', { conditioning: ['20', 0], width: 64, height: 64 }),
      '22': node('ConditioningCombine', { conditioning_1: ['6', 0], conditioning_2: ['21', 0] }),
      '23': node('ControlNetApplyAdvanced', {
        positive: ['22', 0],
        negative: ['7', 0],
        control_net: ['24', 0],
        image: ['25', 0],
        strength: 1,
      }),
      '3': node('KSampler', {
        ...txt2img()['3']?.inputs,
        positive: ['23', 0],
        negative: ['23', 1],
      }),
    }),
    expected: {
      prompt: 'a red fox\nin snow\na moon',
      negativePrompt: 'blurry',
      parameters: BASE_SETTINGS,
    },
  },
  {
    name: 'text and seed from primitive nodes, the same prompt reached twice written once',
    graph: () => ({
      ...txt2img(),
      '6': node('CLIPTextEncode', { text: ['30', 0], clip: ['4', 1] }),
      '30': node('PrimitiveStringMultiline', { value: ['31', 0] }),
      '31': node('String Literal', { string: 'a linked fox' }),
      '32': node('Seed (rgthree)', { seed: 777 }),
      '33': node('ConditioningConcat', { conditioning_to: ['6', 0], conditioning_from: ['6', 0] }),
      '3': node('KSampler', { ...txt2img()['3']?.inputs, seed: ['32', 0], positive: ['33', 0] }),
    }),
    expected: {
      prompt: 'a linked fox',
      negativePrompt: 'blurry',
      parameters: settings({ ...Object.fromEntries(BASE_SETTINGS), Seed: '777' }),
    },
  },
  {
    name: 'a custom sampler with guider, noise, sigmas and sampler nodes; zeroed-out negative',
    graph: () => ({
      '1': node('UNETLoader', { unet_name: 'flux1-dev.safetensors', weight_dtype: 'default' }),
      '2': node('LoraLoaderModelOnly', { model: ['1', 0], lora_name: 'x.safetensors' }),
      '3': node('CLIPTextEncode', { text: 'a fox at dawn', clip: ['9', 0] }),
      '4': node('FluxGuidance', { conditioning: ['3', 0], guidance: 3.5 }),
      '5': node('ConditioningZeroOut', { conditioning: ['3', 0] }),
      '6': node('CFGGuider', { model: ['2', 0], positive: ['4', 0], negative: ['5', 0], cfg: 1 }),
      '7': node('RandomNoise', { noise_seed: 1234 }),
      '8': node('KSamplerSelect', { sampler_name: 'euler' }),
      '10': node('BasicScheduler', { model: ['2', 0], scheduler: 'simple', steps: 25 }),
      '11': node('SamplerCustomAdvanced', {
        noise: ['7', 0],
        guider: ['6', 0],
        sampler: ['8', 0],
        sigmas: ['10', 0],
        latent_image: ['12', 0],
      }),
      '13': node('VAEDecode', { samples: ['11', 0] }),
      '14': node('SaveImage', { images: ['13', 0] }),
    }),
    expected: {
      prompt: 'a fox at dawn',
      negativePrompt: '',
      parameters: settings({
        Steps: '25',
        Sampler: 'euler',
        Scheduler: 'simple',
        'CFG scale': '1',
        Seed: '1234',
        Model: 'flux1-dev.safetensors',
      }),
    },
  },
  {
    name: 'no save node: the highest id among samplers that feed no other',
    graph: () => {
      const graph = txt2img();
      delete graph['9'];
      return {
        ...graph,
        '12': node('KSampler', { ...graph['3']?.inputs, seed: 12, latent_image: ['100', 0] }),
        '100': node('KSampler', { ...graph['3']?.inputs, seed: 100 }),
        '7:2': node('KSampler', { ...graph['3']?.inputs, seed: 72 }),
      };
    },
    expected: {
      prompt: 'a red fox',
      negativePrompt: 'blurry',
      parameters: settings({ ...Object.fromEntries(BASE_SETTINGS), Seed: '12' }),
    },
  },
  {
    name: 'cycles in the conditioning, the model chain and between samplers',
    graph: () => ({
      ...txt2img(),
      '20': node('ConditioningCombine', { conditioning_1: ['20', 0], conditioning_2: ['6', 0] }),
      '21': node('LoraLoader', { model: ['22', 0] }),
      '22': node('LoraLoader', { model: ['21', 0] }),
      '3': node('KSampler', { ...txt2img()['3']?.inputs, latent_image: ['11', 0] }),
      '11': node('KSampler', {
        ...txt2img()['3']?.inputs,
        seed: 11,
        positive: ['20', 0],
        model: ['21', 0],
        latent_image: ['3', 0],
      }),
      '8': node('VAEDecode', { samples: ['11', 0], vae: ['8', 0] }),
    }),
    expected: {
      prompt: 'a red fox',
      negativePrompt: 'blurry',
      parameters: settings({
        Steps: '20',
        Sampler: 'euler',
        Scheduler: 'normal',
        'CFG scale': '7',
        Seed: '11',
      }),
    },
  },
  {
    name: 'malformed nodes and links, which are passed over',
    graph: () => ({
      ...txt2img(),
      '1': 'not a node',
      '2': node('CLIPTextEncode', { text: 42 }),
      '6': { class_type: 'CLIPTextEncode', inputs: { text: ['missing', 0] } },
      '7': { class_type: 'CLIPTextEncode' },
      '3': node('KSampler', {
        ...txt2img()['3']?.inputs,
        steps: ['3', 'x'],
        cfg: Number.NaN,
        sampler_name: ['1', 0],
        scheduler: { nested: [[[]]] },
      }),
    }),
    expected: {
      prompt: '',
      negativePrompt: '',
      parameters: settings({ Seed: '42', Model: 'base.safetensors' }),
    },
  },
  {
    name: 'text nodes feeding one concatenation through several outputs, a repeat written once',
    graph: () => ({
      ...txt2img(),
      '20': node('CLIPTextEncode', { text: 'a moon' }),
      '21': node('CLIPTextEncode', { text: ' a red fox ' }),
      '22': node('ConditioningConcat', {
        conditioning_to: ['20', 0],
        conditioning_from: ['6', 0],
        conditioning_again: ['20', 1],
        conditioning_same_text: ['21', 0],
        conditioning_last: ['6', 2],
      }),
      '3': node('KSampler', { ...txt2img()['3']?.inputs, positive: ['22', 0] }),
    }),
    expected: {
      prompt: 'a moon\na red fox',
      negativePrompt: 'blurry',
      parameters: BASE_SETTINGS,
    },
  },
  {
    name: 'a graph with only a sampler chooser',
    graph: () => ({ '1': node('KSamplerSelect', { sampler_name: 'euler' }) }),
    expected: null,
  },
  { name: 'a list', graph: () => [txt2img()], expected: null },
  { name: 'a number', graph: () => 3, expected: null },
  { name: 'null', graph: () => null, expected: null },
];

describe('generationFromNodeGraph', () => {
  it.each(cases)('reads $name', ({ graph, expected }) => {
    expect(generationFromNodeGraph(graph())).toEqual(expected);
  });

  it('writes numbers through the given formatter', () => {
    const graph = txt2img();
    const parameters = generationFromNodeGraph(graph, (n) => `#${n}`)?.parameters;
    expect(parameters?.filter(([key]) => key === 'Seed' || key === 'Steps')).toEqual([
      ['Steps', '#20'],
      ['Seed', '#42'],
    ]);
  });

  // Each is built to defeat a walk that recurses (stack depth) or rescans (quadratic time).
  const large: { name: string; graph: () => Graph; seed: string; prompt: string }[] = [
    {
      name: '100,000 nodes in long chains of samplers, conditionings and LoRA loaders',
      graph: () => {
        const graph: Graph = {
          c0: node('CheckpointLoaderSimple', { ckpt_name: 'deep.safetensors' }),
          t0: node('CLIPTextEncode', { text: 'deep fox' }),
        };
        const n = 33_000;
        for (let i = 1; i <= n; i++) {
          graph[`c${i}`] = node('LoraLoader', { model: [`c${i - 1}`, 0] });
          graph[`t${i}`] = node('ConditioningSetArea', { conditioning: [`t${i - 1}`, 0] });
          graph[String(i)] = node('KSampler', {
            seed: i,
            model: [`c${n}`, 0],
            positive: [`t${n}`, 0],
            latent_image: i > 1 ? [String(i - 1), 0] : ['none', 0],
          });
        }
        graph['save'] = node('SaveImage', { images: [String(n), 0] });
        return graph;
      },
      seed: '33000',
      prompt: 'deep fox',
    },
    {
      name: '100,000 nodes in side-by-side sampler, decode and save triples',
      graph: () => {
        const graph: Graph = { t: node('CLIPTextEncode', { text: 'wide fox' }) };
        for (let i = 0; i < 33_000; i++) {
          graph[String(i)] = node('KSampler', { seed: i, positive: ['t', 0], latent_image: [] });
          graph[`d${i}`] = node('VAEDecode', { samples: [String(i), 0] });
          graph[`s${i}`] = node('SaveImage', { images: [`d${i}`, 0] });
        }
        return graph;
      },
      seed: '32999',
      prompt: 'wide fox',
    },
    {
      name: '30,000 text nodes all feeding one concatenation, a third of them repeats',
      graph: () => {
        const graph = txt2img();
        const inputs: Record<string, unknown> = {};
        for (let i = 0; i < 30_000; i++) {
          graph[`e${i}`] = node('CLIPTextEncode', { text: `part ${i % 20_000}` });
          inputs[`conditioning_${i}`] = [`e${i}`, 0];
        }
        graph['22'] = node('ConditioningConcat', inputs);
        graph['3'] = node('KSampler', { ...graph['3']?.inputs, positive: ['22', 0] });
        return graph;
      },
      seed: '42',
      prompt: Array.from({ length: 20_000 }, (_, i) => `part ${i}`).join('\n'),
    },
    {
      name: '30,000 text nodes all taking their text from one chain of 30,000 primitives',
      graph: () => {
        const graph = txt2img();
        const inputs: Record<string, unknown> = {};
        for (let i = 0; i < 30_000; i++) {
          graph[`p${i}`] = node('PrimitiveStringMultiline', { value: [`p${i + 1}`, 0] });
          graph[`e${i}`] = node('CLIPTextEncode', { text: ['p0', 0] });
          inputs[`conditioning_${i}`] = [`e${i}`, 0];
        }
        graph['p30000'] = node('String Literal', { string: 'far fox' });
        graph['22'] = node('ConditioningCombine', inputs);
        graph['3'] = node('KSampler', { ...graph['3']?.inputs, positive: ['22', 0] });
        return graph;
      },
      seed: '42',
      prompt: 'far fox',
    },
  ];

  // Generous: the cases are there to catch a walk that never ends, not to time one.
  it.each(large)(
    'reads $name',
    ({ graph, seed, prompt }) => {
      const result = generationFromNodeGraph(graph());
      expect(result?.prompt).toBe(prompt);
      expect(result?.parameters.find(([key]) => key === 'Seed')).toEqual(['Seed', seed]);
    },
    60_000,
  );

  it('stops at the bound on prompt text met, and says the prompt was cut', () => {
    // Every text node joins the same two halves of 1.5 MiB: the same 3 MiB met again and again.
    const half = (letter: string) => letter.repeat(1.5 * 1024 * 1024);
    const graph = txt2img();
    graph['20'] = node('PrimitiveStringMultiline', { value: half('a') });
    graph['21'] = node('PrimitiveStringMultiline', { value: half('b') });
    const inputs: Record<string, unknown> = {};
    for (let i = 0; i < 1_000; i++) {
      graph[`e${i}`] = node('CLIPTextEncodeSDXL', { text_g: ['20', 0], text_l: ['21', 0] });
      inputs[`conditioning_${i}`] = [`e${i}`, 0];
    }
    graph['22'] = node('ConditioningConcat', inputs);
    graph['3'] = node('KSampler', { ...graph['3']?.inputs, positive: ['22', 0] });
    const result = generationFromNodeGraph(graph);
    expect(result?.prompt).toBe(`${half('a')}\n${half('b')}`);
    expect(result?.negativePrompt).toBe('');
    expect(result?.cut).toBe(true);
    expect(generationFromNodeGraph(txt2img())?.cut).toBeUndefined();
  });
});

describe('compareNodeIds', () => {
  it.each([
    ['9', '12', -1],
    ['12', '9', 1],
    ['35:9', '35:12', -1],
    ['35', '35:1', -1],
    ['10', 'a', -1],
    ['b', 'a', 1],
    ['7', '7', 0],
  ])('orders %s against %s', (a, b, sign) => {
    expect(Math.sign(compareNodeIds(a, b))).toBe(sign);
  });
});
