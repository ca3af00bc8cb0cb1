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
    name: 'a hires pass after a latent upscale: seed and settings from the base, the rest in Pass 2',
    graph: () => ({
      ...txt2img(),
      '10': node('LatentUpscale', { samples: ['3', 0], width: 1024, height: 1024 }),
      '11': node('KSampler', {
        ...txt2img()['3']?.inputs,
        seed: 43,
        steps: 12,
        denoise: 0.5,
        latent_image: ['10', 0],
      }),
      '8': node('VAEDecode', { samples: ['11', 0], vae: ['4', 2] }),
      '50': node('KSampler', { ...txt2img()['3']?.inputs, seed: 99 }),
    }),
    expected: {
      prompt: 'a red fox',
      negativePrompt: 'blurry',
      parameters: settings({
        ...Object.fromEntries(BASE_SETTINGS),
        'Pass 2 Steps': '12',
        'Pass 2 Sampler': 'euler',
        'Pass 2 Scheduler': 'normal',
        'Pass 2 CFG scale': '7',
        'Pass 2 Seed': '43',
        'Pass 2 Denoise': '0.5',
        'Pass 2 Model': 'base.safetensors',
      }),
    },
  },
  {
    // As ComfyUI's SDXL base and refiner example wires it: the base adds the noise and stops at
    // step 20 with noise left over, the refiner takes over from there without adding any.
    name: 'a refiner after a base pass with a higher id: prompt, seed and model from the base',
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
        add_noise: 'enable',
        noise_seed: 5,
        start_at_step: 0,
        end_at_step: 20,
        return_with_leftover_noise: 'enable',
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
        add_noise: 'disable',
        noise_seed: 5,
        start_at_step: 20,
        end_at_step: 10000,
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
      prompt: 'a fox\nin snow',
      negativePrompt: 'blurry',
      parameters: settings({
        Steps: '30',
        Sampler: 'dpmpp_2m',
        Scheduler: 'karras',
        'CFG scale': '6',
        Seed: '5',
        Model: 'sdxl_base.safetensors',
        'Pass 2 Steps': '30',
        'Pass 2 Sampler': 'dpmpp_2m',
        'Pass 2 Scheduler': 'karras',
        'Pass 2 CFG scale': '6',
        'Pass 2 Start at step': '20',
        'Pass 2 Model': 'sdxl_refiner.safetensors',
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
        LoRAs: 'x.safetensors',
      }),
    },
  },
  {
    name: 'no save node: the highest id among samplers that feed no other, after its base pass',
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
      parameters: settings({
        ...Object.fromEntries(BASE_SETTINGS),
        Seed: '100',
        'Pass 2 Steps': '20',
        'Pass 2 Sampler': 'euler',
        'Pass 2 Scheduler': 'normal',
        'Pass 2 CFG scale': '7',
        'Pass 2 Seed': '12',
        'Pass 2 Denoise': '1',
        'Pass 2 Model': 'base.safetensors',
      }),
    },
  },
  {
    name: 'cycles in the conditioning, the model chain and between samplers',
    graph: () => ({
      ...txt2img(),
      '20': node('ConditioningCombine', { conditioning_1: ['20', 0], conditioning_2: ['6', 0] }),
      '21': node('LoraLoader', { model: ['22', 0] }),
      '22': node('LoraLoader', { model: ['21', 0] }),
      '3': node('KSampler', {
        ...txt2img()['3']?.inputs,
        positive: ['20', 0],
        latent_image: ['11', 0],
      }),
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
        ...Object.fromEntries(BASE_SETTINGS),
        'Pass 2 Steps': '20',
        'Pass 2 Sampler': 'euler',
        'Pass 2 Scheduler': 'normal',
        'Pass 2 CFG scale': '7',
        'Pass 2 Seed': '11',
        'Pass 2 Denoise': '1',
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
    // The upscale-model pass of ComfyUI's "2 pass" examples: decode, upscale, encode, sample again.
    name: 'an upscale pass through decode, upscale model and encode, adding no noise',
    graph: () => ({
      ...txt2img(),
      '10': node('VAEDecode', { samples: ['3', 0], vae: ['4', 2] }),
      '11': node('ImageUpscaleWithModel', { image: ['10', 0], upscale_model: ['12', 0] }),
      '12': node('UpscaleModelLoader', { model_name: '4x.pth' }),
      '13': node('VAEEncode', { pixels: ['11', 0], vae: ['4', 2] }),
      '14': node('KSamplerAdvanced', {
        add_noise: 'disable',
        noise_seed: 99,
        steps: 10,
        cfg: 5,
        sampler_name: 'euler',
        scheduler: 'normal',
        model: ['4', 0],
        positive: ['6', 0],
        negative: ['7', 0],
        latent_image: ['13', 0],
      }),
      '8': node('VAEDecode', { samples: ['14', 0], vae: ['4', 2] }),
    }),
    expected: {
      prompt: 'a red fox',
      negativePrompt: 'blurry',
      parameters: settings({
        ...Object.fromEntries(BASE_SETTINGS),
        'Pass 2 Steps': '10',
        'Pass 2 Sampler': 'euler',
        'Pass 2 Scheduler': 'normal',
        'Pass 2 CFG scale': '5',
        'Pass 2 Model': 'base.safetensors',
      }),
    },
  },
  {
    // Node names as the Impact and WAS packs and ComfyUI's own StringConcatenate have them.
    name: 'text through any node: a custom text box, a concatenation, a wildcard encoder',
    graph: () => ({
      ...txt2img(),
      '20': node('Text box (custom)', { text_box: ' a red fox ' }),
      '21': node('StringConcatenate', {
        string_a: ['20', 0],
        string_b: 'watercolour',
        delimiter: ', ',
      }),
      '22': node('ImpactWildcardEncode', {
        wildcard_text: '__animal__, watercolour',
        populated_text: ['21', 0],
        model: ['4', 0],
        clip: ['4', 1],
      }),
      '23': node('Text Concatenate', { text_a: 'blurry', text_b: 'lowres' }),
      '24': node('CLIPTextEncode', { text: ['23', 0], clip: ['4', 1] }),
      '3': node('KSampler', {
        ...txt2img()['3']?.inputs,
        positive: ['22', 2],
        negative: ['24', 0],
      }),
    }),
    expected: {
      prompt: 'a red fox, watercolour',
      negativePrompt: 'blurry, lowres',
      parameters: BASE_SETTINGS,
    },
  },
  {
    // The Efficiency pack's loader takes both prompts as text and gives both conditionings.
    name: 'a loader that encodes both prompts itself, through a control net',
    graph: () => ({
      '30': node('Efficient Loader', {
        ckpt_name: 'eff.safetensors',
        lora_name: 'None',
        positive: 'a castle',
        negative: 'fog',
      }),
      '34': node('ControlNetApplyAdvanced', { positive: ['30', 1], negative: ['30', 2] }),
      '31': node('KSampler (Efficient)', {
        seed: 5,
        steps: 10,
        cfg: 4,
        sampler_name: 'euler',
        scheduler: 'normal',
        denoise: 1,
        model: ['30', 0],
        positive: ['34', 0],
        negative: ['34', 1],
        latent_image: ['30', 3],
      }),
      '33': node('SaveImage', { images: ['31', 5] }),
    }),
    expected: {
      prompt: 'a castle',
      negativePrompt: 'fog',
      parameters: settings({
        Steps: '10',
        Sampler: 'euler',
        Scheduler: 'normal',
        'CFG scale': '4',
        Seed: '5',
        Model: 'eff.safetensors',
      }),
    },
  },
  {
    name: 'a guider of two conditionings, its negative wired to the first: no negative prompt',
    graph: () => ({
      '1': node('UNETLoader', { unet_name: 'flux1-dev.safetensors' }),
      '3': node('CLIPTextEncode', { text: 'a fox' }),
      '4': node('CLIPTextEncode', { text: 'at dawn' }),
      '6': node('DualCFGGuider', {
        model: ['1', 0],
        cond1: ['3', 0],
        cond2: ['4', 0],
        negative: ['3', 0],
        cfg_conds: 5,
      }),
      '7': node('RandomNoise', { noise_seed: ['40', 0] }),
      '40': node('Seed (rgthree)', { seed: 31337 }),
      '11': node('SamplerCustomAdvanced', {
        noise: ['7', 0],
        guider: ['6', 0],
        latent_image: ['12', 0],
      }),
      '14': node('SaveImage', { images: ['11', 0] }),
    }),
    expected: {
      prompt: 'a fox\nat dawn',
      negativePrompt: '',
      parameters: settings({ Seed: '31337', Model: 'flux1-dev.safetensors' }),
    },
  },
  {
    name: 'a pass whose noise node adds none gives no seed',
    graph: () => ({
      ...txt2img(),
      '7': node('DisableNoise', {}),
      '3': node('SamplerCustomAdvanced', {
        noise: ['7', 0],
        guider: ['8', 0],
        latent_image: ['5', 0],
      }),
      '8': node('CFGGuider', { model: ['4', 0], positive: ['6', 0], negative: ['7', 0], cfg: 3 }),
      '9': node('SaveImage', { images: ['3', 0] }),
    }),
    expected: {
      prompt: 'a red fox',
      negativePrompt: '',
      parameters: settings({ 'CFG scale': '3', Model: 'base.safetensors' }),
    },
  },
  {
    // rgthree's Power Lora Loader keeps each LoRA as an object with its switch.
    name: 'LoRAs between checkpoint and sampler, each with its strength, in the order applied',
    graph: () => ({
      ...txt2img(),
      '10': node('LoraLoader', {
        model: ['4', 0],
        clip: ['4', 1],
        lora_name: 'fox.safetensors',
        strength_model: 0.8,
        strength_clip: 1,
      }),
      '11': node('Power Lora Loader (rgthree)', {
        model: ['10', 0],
        lora_1: { on: true, lora: 'snow.safetensors', strength: 0.5 },
        lora_2: { on: false, lora: 'off.safetensors', strength: 1 },
      }),
      '3': node('KSampler', { ...txt2img()['3']?.inputs, model: ['11', 0] }),
    }),
    expected: {
      prompt: 'a red fox',
      negativePrompt: 'blurry',
      parameters: settings({
        ...Object.fromEntries(BASE_SETTINGS),
        LoRAs: 'fox.safetensors: 0.8, snow.safetensors: 0.5',
      }),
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
      // The base pass: the first of the chain.
      seed: '1',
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
