import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import { concatBytes } from './bytes';
import {
  imageMediaType,
  readGenerationData,
  type GenerationData,
  type GenerationReading,
  type Generator,
} from './generationData';
import { promptFieldsFromGeneration, titleFromFileName } from './promptFields';
import { MAX_JPEG_SEGMENTS } from './exifBlock';
import { JSON_VALUE_LIMIT } from './jsonText';
import { MAX_PNG_CHUNKS, PNG_INFLATED_TEXT_LIMIT, PNG_SIGNATURE } from './pngChunks';
import {
  ascii,
  exifTiff,
  IEND,
  IHDR,
  iTXt,
  jpegFile,
  pngChunk,
  pngFile,
  tEXt,
  userComment,
  webpFile,
  zTXt,
} from './testing/imageFiles';
import { FIELD_TEXT_LIMIT, PICTURE_TEXT_LIMIT } from './textLimits';
import { UNREAD_NOTES_LIMIT } from './unreadNotes';
import { formatParameterLine } from './webUiParameters';

const WEB_UI_TEXT =
  'a red fox, (snow:1.2),\nwatercolour\nNegative prompt: blurry,\nlowres\n' +
  'Steps: 30, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 7, Seed: 1234, ' +
  'Size: 512x768, Model hash: abc123, Model: dreamshaper_8, Lora hashes: "fox: 1a, snow: 2b"';

const WEB_UI: GenerationData = {
  generator: 'web-ui',
  prompt: 'a red fox, (snow:1.2),\nwatercolour',
  negativePrompt: 'blurry,\nlowres',
  parameters: [
    ['Steps', '30'],
    ['Sampler', 'DPM++ 2M'],
    ['Schedule type', 'Karras'],
    ['CFG scale', '7'],
    ['Seed', '1234'],
    ['Size', '512x768'],
    ['Model hash', 'abc123'],
    ['Model', 'dreamshaper_8'],
    ['Lora hashes', 'fox: 1a, snow: 2b'],
  ],
  parameterLine: WEB_UI_TEXT.slice(WEB_UI_TEXT.indexOf('Steps:')),
};

/** A node-graph generator's API graph: base pass, second pass, decode, save. */
function comfyGraph(seed: string): string {
  return `{
    "4": {"class_type": "CheckpointLoaderSimple", "inputs": {"ckpt_name": "sdxl.safetensors"}},
    "10": {"class_type": "LoraLoader", "inputs": {"model": ["4", 0], "clip": ["4", 1]}},
    "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a fox, snow", "clip": ["10", 1]}},
    "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry", "clip": ["10", 1]}},
    "3": {"class_type": "KSampler", "inputs": {"seed": ${seed}, "steps": 20, "cfg": 8,
      "sampler_name": "euler", "scheduler": "normal", "model": ["10", 0],
      "positive": ["6", 0], "negative": ["7", 0], "latent_image": ["5", 0]}},
    "11": {"class_type": "KSampler", "inputs": {"seed": 77, "steps": 15, "cfg": 6.5,
      "sampler_name": "dpmpp_2m", "scheduler": "karras", "model": ["10", 0],
      "positive": ["6", 0], "negative": ["7", 0], "latent_image": ["3", 0]}},
    "8": {"class_type": "VAEDecode", "inputs": {"samples": ["11", 0], "vae": ["4", 2]}},
    "9": {"class_type": "SaveImage", "inputs": {"images": ["8", 0]}}
  }`;
}

function comfyData(seed: string): GenerationData {
  return {
    generator: 'node-graph',
    prompt: 'a fox, snow',
    negativePrompt: 'blurry',
    // The base pass's settings; the second pass's follow as "Pass 2 …".
    parameters: [
      ['Steps', '20'],
      ['Sampler', 'euler'],
      ['Scheduler', 'normal'],
      ['CFG scale', '8'],
      ['Seed', seed],
      ['Model', 'sdxl.safetensors'],
      ['Pass 2 Steps', '15'],
      ['Pass 2 Sampler', 'dpmpp_2m'],
      ['Pass 2 Scheduler', 'karras'],
      ['Pass 2 CFG scale', '6.5'],
      ['Pass 2 Seed', '77'],
      ['Pass 2 Model', 'sdxl.safetensors'],
    ],
    parameterLine:
      `Steps: 20, Sampler: euler, Scheduler: normal, CFG scale: 8, Seed: ${seed}, ` +
      'Model: sdxl.safetensors, Pass 2 Steps: 15, Pass 2 Sampler: dpmpp_2m, ' +
      'Pass 2 Scheduler: karras, Pass 2 CFG scale: 6.5, Pass 2 Seed: 77, Pass 2 Model: sdxl.safetensors',
  };
}

const NOVELAI_COMMENT = JSON.stringify({
  prompt: 'a fox (from the comment)',
  steps: 28,
  height: 1216,
  width: 832,
  scale: 5,
  seed: 3210,
  sampler: 'k_euler_ancestral',
  uc: 'lowres, bad hands',
});

const png = (...chunks: Uint8Array[]) => ({ file: pngFile(...chunks), mediaType: 'image/png' });

const readings: {
  name: string;
  file: Uint8Array;
  mediaType: string;
  data: GenerationData | undefined;
}[] = [
  { name: 'a PNG with web-UI text in tEXt', ...png(tEXt('parameters', WEB_UI_TEXT)), data: WEB_UI },
  { name: 'a PNG with it in zTXt', ...png(zTXt('parameters', WEB_UI_TEXT)), data: WEB_UI },
  {
    name: 'a PNG with it in compressed iTXt',
    ...png(iTXt('parameters', WEB_UI_TEXT, true)),
    data: WEB_UI,
  },
  {
    name: 'a JPEG with it as a big-endian UTF-16 UserComment',
    file: jpegFile(exifTiff(userComment('UNICODE', WEB_UI_TEXT, false), false)),
    mediaType: 'image/jpeg',
    data: WEB_UI,
  },
  {
    name: 'a JPEG with it as a little-endian UTF-16 UserComment',
    file: jpegFile(exifTiff(userComment('UNICODE', WEB_UI_TEXT, true), true)),
    mediaType: 'image/jpeg',
    data: WEB_UI,
  },
  {
    name: 'a WebP with it as an ASCII UserComment',
    file: webpFile(exifTiff(userComment('ASCII', WEB_UI_TEXT), true)),
    mediaType: 'image/webp',
    data: WEB_UI,
  },
  {
    name: 'a WebP with it after an "Exif" preamble, character code undefined',
    file: webpFile(exifTiff(userComment('undefined', WEB_UI_TEXT), false), true),
    mediaType: 'image/webp',
    data: WEB_UI,
  },
  {
    name: 'a PNG with a node graph and its editor workflow',
    ...png(tEXt('prompt', comfyGraph('77')), tEXt('workflow', '{"nodes": []}')),
    data: comfyData('77'),
  },
  {
    name: 'a node graph whose seed is beyond 2^53',
    ...png(tEXt('prompt', comfyGraph('18446744073709551615'))),
    data: comfyData('18446744073709551615'),
  },
  {
    name: 'web-UI text beside a node graph, which it outranks',
    ...png(tEXt('prompt', comfyGraph('77')), tEXt('parameters', WEB_UI_TEXT)),
    data: WEB_UI,
  },
  {
    name: 'a NovelAI PNG',
    ...png(
      tEXt('Title', 'AI generated image'),
      tEXt('Description', 'a fox, snow'),
      tEXt('Software', 'NovelAI'),
      tEXt('Source', 'NovelAI Diffusion V4 4F49EC75'),
      tEXt('Comment', NOVELAI_COMMENT),
    ),
    data: {
      generator: 'novelai',
      prompt: 'a fox, snow',
      negativePrompt: 'lowres, bad hands',
      parameters: [
        ['Steps', '28'],
        ['Sampler', 'k_euler_ancestral'],
        ['CFG scale', '5'],
        ['Seed', '3210'],
        ['Size', '832x1216'],
        ['Model', 'NovelAI Diffusion V4 4F49EC75'],
      ],
      parameterLine:
        'Steps: 28, Sampler: k_euler_ancestral, CFG scale: 5, Seed: 3210, Size: 832x1216, ' +
        'Model: NovelAI Diffusion V4 4F49EC75',
    },
  },
  {
    name: 'a NovelAI PNG without a description',
    ...png(tEXt('Software', 'NovelAI'), tEXt('Comment', NOVELAI_COMMENT)),
    data: {
      generator: 'novelai',
      prompt: 'a fox (from the comment)',
      negativePrompt: 'lowres, bad hands',
      parameters: [
        ['Steps', '28'],
        ['Sampler', 'k_euler_ancestral'],
        ['CFG scale', '5'],
        ['Seed', '3210'],
        ['Size', '832x1216'],
      ],
      parameterLine:
        'Steps: 28, Sampler: k_euler_ancestral, CFG scale: 5, Seed: 3210, Size: 832x1216',
    },
  },
  {
    name: 'an InvokeAI PNG',
    ...png(
      tEXt(
        'invokeai_metadata',
        JSON.stringify({
          generation_mode: 'txt2img',
          positive_prompt: 'a fox',
          negative_prompt: 'ugly',
          width: 512,
          height: 768,
          seed: 99,
          cfg_scale: 7.5,
          steps: 30,
          scheduler: 'dpmpp_2m',
          model: { key: 'k1', hash: 'h', name: 'juggernaut, v9', base: 'sdxl' },
        }),
      ),
    ),
    data: {
      generator: 'invokeai',
      prompt: 'a fox',
      negativePrompt: 'ugly',
      parameters: [
        ['Steps', '30'],
        ['Scheduler', 'dpmpp_2m'],
        ['CFG scale', '7.5'],
        ['Seed', '99'],
        ['Size', '512x768'],
        ['Model', 'juggernaut, v9'],
        ['generation_mode', 'txt2img'],
      ],
      parameterLine:
        'Steps: 30, Scheduler: dpmpp_2m, CFG scale: 7.5, Seed: 99, Size: 512x768, ' +
        'Model: "juggernaut, v9", generation_mode: txt2img',
    },
  },
  {
    name: 'an older InvokeAI PNG with weighted prompt parts',
    ...png(
      tEXt(
        'sd-metadata',
        JSON.stringify({
          model: 'stable diffusion',
          model_weights: 'stable-diffusion-1.5',
          image: {
            prompt: [
              { prompt: 'a fox', weight: 1 },
              { prompt: 'snow', weight: 0.5 },
            ],
            steps: 50,
            cfg_scale: 7.5,
            seed: 1,
            sampler: 'k_lms',
          },
        }),
      ),
    ),
    data: {
      generator: 'invokeai',
      prompt: 'a fox, snow',
      negativePrompt: '',
      parameters: [
        ['Steps', '50'],
        ['Sampler', 'k_lms'],
        ['CFG scale', '7.5'],
        ['Seed', '1'],
        ['Model', 'stable-diffusion-1.5'],
      ],
      parameterLine:
        'Steps: 50, Sampler: k_lms, CFG scale: 7.5, Seed: 1, Model: stable-diffusion-1.5',
    },
  },
  {
    name: 'a PNG whose "parameters" are JSON',
    ...png(
      tEXt(
        'parameters',
        JSON.stringify({
          prompt: 'a fox',
          negative_prompt: 'bad',
          steps: 30,
          guidance_scale: 4,
          seed: '123',
          sampler: 'dpmpp_2m_sde_gpu',
          scheduler: 'karras',
          base_model: 'juggernautXL.safetensors',
        }),
      ),
    ),
    data: {
      generator: 'json-parameters',
      prompt: 'a fox',
      negativePrompt: 'bad',
      parameters: [
        ['Steps', '30'],
        ['Sampler', 'dpmpp_2m_sde_gpu'],
        ['Scheduler', 'karras'],
        ['CFG scale', '4'],
        ['Seed', '123'],
        ['Model', 'juggernautXL.safetensors'],
      ],
      parameterLine:
        'Steps: 30, Sampler: dpmpp_2m_sde_gpu, Scheduler: karras, CFG scale: 4, Seed: 123, ' +
        'Model: juggernautXL.safetensors',
    },
  },
  {
    name: 'web-UI text whose prompt begins with a brace but is no JSON',
    ...png(tEXt('parameters', '{fox|cat} in snow\nSteps: 20, Seed: 1')),
    data: {
      generator: 'web-ui',
      prompt: '{fox|cat} in snow',
      negativePrompt: '',
      parameters: [
        ['Steps', '20'],
        ['Seed', '1'],
      ],
      parameterLine: 'Steps: 20, Seed: 1',
    },
  },
  { name: 'a plain PNG', ...png(tEXt('Title', 'holiday')), data: undefined },
  {
    name: 'a PNG with only the editor workflow',
    ...png(tEXt('workflow', '{"nodes": []}')),
    data: undefined,
  },
  { name: 'a PNG with blank parameters', ...png(tEXt('parameters', ' \n ')), data: undefined },
  { name: 'a JPEG without EXIF', file: jpegFile(), mediaType: 'image/jpeg', data: undefined },
  { name: 'a WebP without EXIF', file: webpFile(), mediaType: 'image/webp', data: undefined },
  {
    name: 'a JPEG whose EXIF points outside itself',
    file: jpegFile(ascii('MM\0*\x7f\0\0\0')),
    mediaType: 'image/jpeg',
    data: undefined,
  },
];

/** The reading without the node graph kept for choosing fields by hand, which graphFields tests. */
function withoutGraph(reading: GenerationReading): GenerationReading {
  if (reading.kind !== 'generation' || reading.data.graph === undefined) return reading;
  const { graph: _graph, ...data } = reading.data;
  return { ...reading, data };
}

describe('readGenerationData', () => {
  it.each(readings)('reads $name', ({ file, mediaType, data }) => {
    const expected =
      data === undefined
        ? { kind: 'pictureOnly', mediaType }
        : { kind: 'generation', mediaType, data };
    expect(withoutGraph(readGenerationData(file))).toEqual(expected);
  });
});

// Builders of damaged and hostile files.
const webUiPng = pngFile(tEXt('parameters', WEB_UI_TEXT));
const withByte = (bytes: Uint8Array, at: number, values: number[]) => {
  const copy = bytes.slice();
  copy.set(values, at < 0 ? copy.length + at : at);
  return copy;
};
const webp = webpFile(exifTiff(userComment('ASCII', WEB_UI_TEXT), true));

/**
 * Nodes in chains: `chain` LoRA loaders and as many conditioning nodes, then `samplers` samplers
 * one after the other, written without spaces to stay within the text chunk limit. With the
 * defaults, 100,000 nodes (45,000, 45,000 and 10,000). In the text the samplers come first
 * (JSON writes keys that are numbers first), 13 values each.
 */
function hugeGraph(chain = 45_000, samplers = 10_000): string {
  const graph: Record<string, { class_type: string; inputs: Record<string, unknown> }> = {
    c0: { class_type: 'CheckpointLoaderSimple', inputs: { ckpt_name: 'deep' } },
    t0: { class_type: 'CLIPTextEncode', inputs: { text: 'deep fox' } },
    save: { class_type: 'SaveImage', inputs: { images: [String(samplers), 0] } },
  };
  for (let i = 1; i <= chain; i++) {
    graph[`c${i}`] = { class_type: 'LoraLoader', inputs: { model: [`c${i - 1}`, 0] } };
    graph[`t${i}`] = {
      class_type: 'ConditioningSetArea',
      inputs: { conditioning: [`t${i - 1}`, 0] },
    };
  }
  for (let i = 1; i <= samplers; i++) {
    graph[String(i)] = {
      class_type: 'KSampler',
      inputs: {
        seed: i,
        model: [`c${chain}`, 0],
        positive: [`t${chain}`, 0],
        latent_image: [`${i - 1}`, 0],
      },
    };
  }
  return JSON.stringify(graph);
}

/**
 * What hugeGraph's chain of samplers gives: the first is the base pass, the next fifteen are
 * noted as passes, each with the model when the chain of LoRA loaders was read whole.
 */
function chainSettings(model?: string): [string, string][] {
  const settings: [string, string][] = [['Seed', '1']];
  if (model !== undefined) settings.push(['Model', model]);
  for (let pass = 2; pass <= 16; pass++) {
    settings.push([`Pass ${pass} Seed`, String(pass)]);
    if (model !== undefined) settings.push([`Pass ${pass} Model`, model]);
  }
  return settings;
}

/** A graph whose nodes form one cycle through the sampler, its prompt and its model. */
const CYCLIC_GRAPH = JSON.stringify({
  '1': { class_type: 'LoraLoader', inputs: { model: ['2', 0] } },
  '2': { class_type: 'LoraLoader', inputs: { model: ['1', 0] } },
  '3': { class_type: 'ConditioningCombine', inputs: { conditioning_1: ['3', 0] } },
  '4': {
    class_type: 'KSampler',
    inputs: { seed: 4, model: ['1', 0], positive: ['3', 0], latent_image: ['5', 0] },
  },
  '5': { class_type: 'KSampler', inputs: { seed: 5, latent_image: ['4', 0] } },
  '6': { class_type: 'SaveImage', inputs: { images: ['5', 0] } },
});

const hostile: { name: string; file: () => Uint8Array; expected: GenerationReading }[] = [
  {
    name: 'a text file named .png',
    file: () => new TextEncoder().encode('Steps: 20, Seed: 1'),
    expected: { kind: 'unreadable', reason: 'Not a PNG, JPEG or WebP picture' },
  },
  {
    name: 'an empty file',
    file: () => new Uint8Array(0),
    expected: { kind: 'unreadable', reason: 'Not a PNG, JPEG or WebP picture' },
  },
  {
    name: 'a PNG cut short',
    file: () => webUiPng.subarray(0, webUiPng.length - 20),
    expected: { kind: 'unreadable', reason: 'The PNG file is cut short' },
  },
  {
    name: 'a PNG chunk claiming 2 GB',
    file: () => withByte(webUiPng, 8 + IHDR.length, [0x7f, 0xff, 0xff, 0xff]),
    expected: { kind: 'unreadable', reason: 'The PNG file is cut short' },
  },
  {
    name: 'a PNG without picture data',
    file: () => concatBytes([Uint8Array.from(PNG_SIGNATURE), IHDR, IEND]),
    expected: { kind: 'unreadable', reason: 'The PNG file has no picture' },
  },
  {
    // Not understood, so kept raw in the notes.
    name: 'a node graph that is not JSON',
    file: () => pngFile(tEXt('prompt', '{"3": {"class_type": "KSampler", "inputs": ')),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      data: {
        generator: 'unread',
        prompt: '',
        negativePrompt: '',
        parameters: [],
        parameterLine:
          'Generation data from the PNG text "prompt", not read:\n' +
          '{"3": {"class_type": "KSampler", "inputs":',
      },
    },
  },
  {
    name: 'a node graph nested 100,000 levels deep',
    file: () => pngFile(tEXt('prompt', '{"3":' + '['.repeat(100_000) + ']'.repeat(100_000) + '}')),
    expected: { kind: 'pictureOnly', mediaType: 'image/png' },
  },
  {
    name: 'a node graph of cycles',
    file: () => pngFile(tEXt('prompt', CYCLIC_GRAPH)),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      data: {
        generator: 'node-graph',
        prompt: '',
        negativePrompt: '',
        parameters: [
          ['Seed', '4'],
          ['Pass 2 Seed', '5'],
        ],
        parameterLine: 'Seed: 4, Pass 2 Seed: 5',
      },
    },
  },
  {
    // 6 values a chain node: chains as long as the bound on values lets through whole.
    name: 'a node graph of chains of 6,000 nodes',
    file: () => pngFile(tEXt('prompt', hugeGraph(3_000, 500))),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      data: {
        generator: 'node-graph',
        prompt: 'deep fox',
        negativePrompt: '',
        parameters: chainSettings('deep'),
        parameterLine: formatParameterLine(chainSettings('deep')),
      },
    },
  },
  {
    // Read up to the bound on values: the samplers written first, without the chains after them
    // (so without the prompt and the model they lead to), and the reading says it was cut.
    name: 'a node graph of 100,000 nodes',
    file: () => pngFile(tEXt('prompt', hugeGraph())),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      cut: true,
      data: {
        generator: 'node-graph',
        prompt: '',
        negativePrompt: '',
        parameters: chainSettings(),
        parameterLine: formatParameterLine(chainSettings()),
      },
    },
  },
  {
    name: 'a JPEG cut short in its EXIF segment',
    file: () => jpegFile(exifTiff(userComment('ASCII', WEB_UI_TEXT), false)).subarray(0, 40),
    expected: { kind: 'unreadable', reason: 'The JPEG file is cut short' },
  },
  {
    name: 'a JPEG segment with an impossible length',
    file: () => withByte(jpegFile(), 2, [0xff, 0xdb, 0, 1]),
    expected: { kind: 'unreadable', reason: 'A JPEG segment is damaged' },
  },
  {
    name: 'a JPEG that ends before its picture',
    file: () => Uint8Array.of(0xff, 0xd8, 0xff, 0xd9),
    expected: { kind: 'unreadable', reason: 'The JPEG file has no picture' },
  },
  {
    name: 'a WebP cut short',
    file: () => webp.subarray(0, webp.length - 4),
    expected: { kind: 'unreadable', reason: 'The WebP file is cut short' },
  },
  {
    name: 'a WebP chunk claiming 4 GB',
    file: () => withByte(webp, 16, [0xff, 0xff, 0xff, 0xff]),
    expected: { kind: 'unreadable', reason: 'The WebP file is cut short' },
  },
  {
    name: 'a JPEG of more segments before its scan than any writer makes',
    file: () => {
      const jpeg = jpegFile();
      const empty = new Uint8Array(4 * (MAX_JPEG_SEGMENTS + 1)).fill(0xff);
      for (let at = 1; at < empty.length; at += 4) empty.set([0xe2, 0, 2], at);
      return concatBytes([jpeg.subarray(0, 2), empty, jpeg.subarray(2)]);
    },
    expected: { kind: 'unreadable', reason: 'The JPEG file has too many segments' },
  },
  {
    name: 'a PNG of more chunks than any writer makes',
    file: () => {
      const chunk = pngChunk('tIME', new Uint8Array(0));
      const many = new Uint8Array(chunk.length * MAX_PNG_CHUNKS);
      for (let at = 0; at < many.length; at += chunk.length) many.set(chunk, at);
      return pngFile(many);
    },
    expected: { kind: 'unreadable', reason: 'The PNG file has too many chunks' },
  },
  {
    name: 'a WebP that starts with metadata instead of a picture',
    file: () => withByte(webp, 12, [...ascii('EXIF')]),
    expected: { kind: 'unreadable', reason: 'The WebP file has no picture' },
  },
];

// The 100,000-node graph takes a second or two to build and read on a busy machine; the limit
// is generous because the case is there to catch a walk that never ends, not to time one.
const LARGE_INPUT_TIMEOUT = 60_000;

describe('readGenerationData on damaged and hostile files', () => {
  it.each(hostile)(
    'gives a result for $name',
    ({ file, expected }) => {
      expect(withoutGraph(readGenerationData(file()))).toEqual(expected);
    },
    LARGE_INPUT_TIMEOUT,
  );
});

/** A node-graph text: a sampler, its two prompts and a save node, then `more` nodes. */
function graphText(more: string[] = []): string {
  const nodes = [
    '"3": {"class_type": "KSampler", "inputs": {"seed": 8, "positive": ["6", 0], ' +
      '"negative": ["7", 0], "latent_image": ["5", 0]}}',
    '"6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a fox"}}',
    '"7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry"}}',
    '"9": {"class_type": "SaveImage", "inputs": {"images": ["3", 0]}}',
    ...more,
  ];
  return `{${nodes.join(', ')}}`;
}

const GRAPH_DATA: GenerationData = {
  generator: 'node-graph',
  prompt: 'a fox',
  negativePrompt: 'blurry',
  parameters: [['Seed', '8']],
  parameterLine: 'Seed: 8',
};

/** Web-UI data with only a prompt, as a text without settings gives. */
const promptOnly = (prompt: string): GenerationData => ({
  generator: 'web-ui',
  prompt,
  negativePrompt: '',
  parameters: [],
  parameterLine: '',
});

const SETTINGS_LINE = 'Steps: 20, Seed: 7';
const SETTINGS: GenerationData['parameters'] = [
  ['Steps', '20'],
  ['Seed', '7'],
];
const fox = (length: number) => 'x'.repeat(length);

// Files holding more than the readers take: a text from the file is cut at PICTURE_TEXT_LIMIT
// bytes (a compressed one at PNG_INFLATED_TEXT_LIMIT), a field given at FIELD_TEXT_LIMIT bytes
// of UTF-8, and the reading says so whenever what it gives was cut.
/** A note node holding more text than is read, before a whole graph. */
function noteThenGraph(): string {
  return `{"1": {"class_type": "Note", "inputs": {"text": "${fox(PICTURE_TEXT_LIMIT)}"}}, ${graphText().slice(1)}`;
}

const overBounds: { name: string; file: () => Uint8Array; expected: GenerationReading }[] = [
  {
    name: 'a parameters text over the bound, its settings line cut off with it',
    file: () => pngFile(tEXt('parameters', `${fox(PICTURE_TEXT_LIMIT)}\n${SETTINGS_LINE}`)),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      cut: true,
      data: promptOnly(fox(FIELD_TEXT_LIMIT)),
    },
  },
  {
    name: 'a prompt over a field, two bytes a character, cut between characters',
    file: () => pngFile(tEXt('parameters', `${'é'.repeat(600_000)}\n${SETTINGS_LINE}`)),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      cut: true,
      data: {
        generator: 'web-ui',
        prompt: 'é'.repeat(FIELD_TEXT_LIMIT / 2),
        negativePrompt: '',
        parameters: SETTINGS,
        parameterLine: SETTINGS_LINE,
      },
    },
  },
  {
    name: 'a prompt that fills a field exactly',
    file: () => pngFile(tEXt('parameters', `${fox(FIELD_TEXT_LIMIT)}\n${SETTINGS_LINE}`)),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      data: {
        generator: 'web-ui',
        prompt: fox(FIELD_TEXT_LIMIT),
        negativePrompt: '',
        parameters: SETTINGS,
        parameterLine: SETTINGS_LINE,
      },
    },
  },
  {
    name: 'a compressed parameters text over its bound',
    file: () => pngFile(zTXt('parameters', fox(PNG_INFLATED_TEXT_LIMIT + 1))),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      cut: true,
      data: promptOnly(fox(PNG_INFLATED_TEXT_LIMIT)),
    },
  },
  {
    name: 'a WebP whose UserComment is over the bound',
    file: () => webpFile(exifTiff(userComment('ASCII', `a fox\n${fox(PICTURE_TEXT_LIMIT)}`), true)),
    expected: {
      kind: 'generation',
      mediaType: 'image/webp',
      cut: true,
      data: promptOnly(`a fox\n${fox(FIELD_TEXT_LIMIT - 6)}`),
    },
  },
  {
    name: 'a node graph cut at the bound, read up to its last whole node',
    file: () =>
      pngFile(
        tEXt(
          'prompt',
          graphText([
            `"10": {"class_type": "Note", "inputs": {"text": "${fox(PICTURE_TEXT_LIMIT)}"}}`,
          ]),
        ),
      ),
    expected: { kind: 'generation', mediaType: 'image/png', cut: true, data: GRAPH_DATA },
  },
  {
    name: 'a node graph over the bound on values, read up to it',
    file: () =>
      pngFile(
        tEXt(
          'prompt',
          graphText([
            `"10": {"class_type": "Note", "inputs": {"list": [${'0,'.repeat(JSON_VALUE_LIMIT)}0]}}`,
          ]),
        ),
      ),
    expected: { kind: 'generation', mediaType: 'image/png', cut: true, data: GRAPH_DATA },
  },
  {
    // Its start is kept, raw, in the notes: 16 KiB of one line, then the mark.
    name: 'a node graph whose data lies past the bound',
    file: () => pngFile(tEXt('prompt', noteThenGraph())),
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      cut: true,
      data: {
        generator: 'unread',
        prompt: '',
        negativePrompt: '',
        parameters: [],
        parameterLine: `Generation data from the PNG text "prompt", not read:\n${noteThenGraph().slice(0, UNREAD_NOTES_LIMIT)}\n…`,
      },
    },
  },
  {
    name: 'a long text the reader that gives the data does not use',
    file: () =>
      pngFile(tEXt('Comment', fox(PICTURE_TEXT_LIMIT + 1)), tEXt('parameters', WEB_UI_TEXT)),
    expected: { kind: 'generation', mediaType: 'image/png', data: WEB_UI },
  },
  {
    name: '5,000 text nodes all feeding one concatenation, each text once, in order',
    file: () => {
      const encoders = Array.from(
        { length: 5_000 },
        (_, i) =>
          `"e${i}": {"class_type": "CLIPTextEncode", "inputs": {"text": "part ${i % 4_000}"}}`,
      );
      const inputs = encoders.map((_, i) => `"conditioning_${i}": ["e${i}", 0]`).join(', ');
      const concat = `"22": {"class_type": "ConditioningConcat", "inputs": {${inputs}}}`;
      return pngFile(
        tEXt('prompt', graphText([concat, ...encoders]).replace('["6", 0]', '["22", 0]')),
      );
    },
    expected: {
      kind: 'generation',
      mediaType: 'image/png',
      data: {
        ...GRAPH_DATA,
        prompt: Array.from({ length: 4_000 }, (_, i) => `part ${i}`).join('\n'),
      },
    },
  },
];

describe('readGenerationData on files holding more than is read', () => {
  it.each(overBounds)(
    'reads $name',
    ({ file, expected }) => {
      expect(withoutGraph(readGenerationData(file()))).toEqual(expected);
    },
    LARGE_INPUT_TIMEOUT,
  );
});

describe('imageMediaType', () => {
  it.each([
    ['a PNG', pngFile(), 'image/png'],
    ['a JPEG', jpegFile(), 'image/jpeg'],
    ['a WebP', webpFile(), 'image/webp'],
    ['a PNG signature alone', Uint8Array.from(PNG_SIGNATURE), 'image/png'],
    ['a PNG signature one byte short', Uint8Array.from(PNG_SIGNATURE).subarray(0, 7), null],
    ['a GIF', ascii('GIF89a'), null],
    ['a RIFF file that is not WebP', ascii('RIFF\0\0\0\0WAVE'), null],
    ['nothing', new Uint8Array(0), null],
  ])('tells %s', (_, bytes, expected) => {
    expect(imageMediaType(bytes)).toBe(expected);
  });
});

describe('titleFromFileName', () => {
  it.each([
    ['00012-1234.png', '00012-1234'],
    ['fox.final.webp', 'fox.final'],
    ['no extension', 'no extension'],
    ['  spaced  .jpg', 'spaced'],
    ['.png', '.png'],
    ['.jpg.png', '.jpg'],
    ['', 'Untitled'],
    ['  .png', 'Untitled'],
  ])('%j gives %j', (fileName, title) => {
    expect(titleFromFileName(fileName)).toBe(title);
  });
});

describe('promptFieldsFromGeneration', () => {
  it('maps web-UI data onto an image prompt, the settings line kept whole in the notes', () => {
    const fields = promptFieldsFromGeneration(WEB_UI, '00012-1234.png');
    expect(fields).toEqual({
      type: 'image',
      title: '00012-1234',
      promptText: WEB_UI.prompt,
      negativePrompt: WEB_UI.negativePrompt,
      seed: 1234,
      modelVersion: 'dreamshaper_8',
      platform: 'Stable Diffusion',
      notes: WEB_UI.parameterLine,
    });
    // The fields are what a prompt record holds; the caller adds the rest.
    const record: Prompt = { id: 'p1', ...fields };
    expect(record.seed).toBe(1234);
  });

  it('gives only the title for a picture without generation data', () => {
    expect(promptFieldsFromGeneration(undefined, 'holiday.jpg')).toEqual({
      type: 'image',
      title: 'holiday',
      promptText: '',
      negativePrompt: '',
      seed: null,
      modelVersion: '',
      platform: '',
      notes: '',
    });
  });

  const withSeed = (seed: string | undefined): GenerationData => ({
    ...WEB_UI,
    parameters: seed === undefined ? [] : [['Seed', seed]],
  });

  it.each([
    ['1234', 1234],
    ['-1', -1],
    ['9007199254740991', 9007199254740991],
    ['9007199254740992', null],
    ['18446744073709551615', null],
    ['1.5', null],
    ['12a', null],
    ['', null],
    [undefined, null],
  ])('reads the seed %j as %j', (seed, expected) => {
    expect(promptFieldsFromGeneration(withSeed(seed), 'x.png').seed).toBe(expected);
  });

  it('keeps a seed too large for the record exactly as written in the notes', () => {
    const reading = readGenerationData(pngFile(tEXt('prompt', comfyGraph('18446744073709551615'))));
    const data = reading.kind === 'generation' ? reading.data : undefined;
    const fields = promptFieldsFromGeneration(data, 'ComfyUI_00001_.png');
    expect(fields.seed).toBeNull();
    expect(fields.notes).toContain('Seed: 18446744073709551615,');
    expect(fields.modelVersion).toBe('sdxl.safetensors');
  });

  it.each<[Generator, string]>([
    ['web-ui', 'Stable Diffusion'],
    ['node-graph', 'Stable Diffusion'],
    ['invokeai', 'Stable Diffusion'],
    ['json-parameters', 'Stable Diffusion'],
    // NovelAI is not on the image platform list, so the platform stays empty.
    ['novelai', ''],
    ['midjourney', 'Midjourney'],
    ['unread', ''],
  ])('names the platform of %s data %j', (generator, platform) => {
    expect(promptFieldsFromGeneration({ ...WEB_UI, generator }, 'x.png').platform).toBe(platform);
  });
});
