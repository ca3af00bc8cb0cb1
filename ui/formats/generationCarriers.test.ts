// The carriers of generation data beyond a web UI's PNG text, each read through
// readGenerationData and turned into a prompt's fields by promptFieldsFromGeneration: node graphs
// in EXIF and XMP, JSON in the shapes generators write, older and newer command lines, NovelAI's
// captions, the alpha channel, and data nobody reads kept in the notes. Every fixture follows
// the writer's own source or documentation, named beside it; the values are made up.
import { describe, expect, it } from 'vitest';

import { readGenerationData, type Generator } from './generationData';
import { promptFieldsFromGeneration, type GenerationPromptFields } from './promptFields';
import { UNREAD_NOTES_LIMIT } from './unreadNotes';
import {
  GZIP_MAGIC,
  hiddenBytes,
  hiddenGzipText,
  hiddenPlainText,
  PLAIN_MAGIC,
  rgbaPngWithHiddenText,
} from './testing/alphaPng';
import {
  COMFY_API_GRAPH,
  COMFY_CHECKPOINT,
  COMFY_NEGATIVE,
  COMFY_PROMPT,
  COMFY_SEED,
  COMFY_SETTINGS,
  comfyWorkflow,
  MIDJOURNEY_DESCRIPTION,
  MIDJOURNEY_JOB,
  MIDJOURNEY_XMP,
  pythonJson,
} from './testing/generatorTexts';
import {
  animatedWebpFile,
  ascii,
  exifTiff,
  ifd0Tiff,
  iTXt,
  jpegFile,
  pngFile,
  tEXt,
  userComment,
  webpFile,
  xmpAlt,
  xmpPacket,
} from './testing/imageFiles';

type Fields = Omit<GenerationPromptFields, 'type' | 'title'>;

/** What a file gives: a plain picture, or a prompt of the given fields from a generator. */
type Outcome =
  | { kind: 'unreadable' | 'pictureOnly'; cut?: true }
  | { kind: 'generation'; generator: Generator; fields: Fields; cut?: true };

function outcomeOf(file: Uint8Array): Outcome {
  const reading = readGenerationData(file);
  const cut = reading.kind !== 'unreadable' && reading.cut === true ? { cut: true as const } : {};
  if (reading.kind !== 'generation') return { kind: reading.kind, ...cut };
  const {
    type: _type,
    title: _title,
    ...fields
  } = promptFieldsFromGeneration(reading.data, 'x.png');
  return { kind: 'generation', generator: reading.data.generator, fields, ...cut };
}

interface Case {
  name: string;
  file: () => Uint8Array;
  expected: Outcome;
}

const STABLE_DIFFUSION = 'Stable Diffusion';

/** The prompt the node-graph UI's default workflow gives, from its API graph or its workflow. */
const COMFY_FIELDS: Fields = {
  promptText: COMFY_PROMPT,
  negativePrompt: COMFY_NEGATIVE,
  seed: COMFY_SEED,
  modelVersion: COMFY_CHECKPOINT,
  platform: STABLE_DIFFUSION,
  notes: COMFY_SETTINGS,
};
const COMFY: Outcome = { kind: 'generation', generator: 'node-graph', fields: COMFY_FIELDS };

// The IFD0 tags the node-graph UI's WebP save fills (comfy_api/latest/_ui.py in
// github.com/comfyanonymous/ComfyUI): Model (0x0110) "prompt:" and the API graph, then Make
// (0x010f), ImageDescription (0x010e)… "key:" and the JSON of each extra_pnginfo entry.
const MODEL_TAG = 0x0110;
const MAKE_TAG = 0x010f;
const DESCRIPTION_TAG = 0x010e;
const comfyTags = () => [
  { tag: MODEL_TAG, text: `prompt:${pythonJson(COMFY_API_GRAPH)}` },
  { tag: MAKE_TAG, text: `workflow:${pythonJson(comfyWorkflow())}` },
];

/**
 * A picture the hosted service (Civitai) made: its UserComment holds the graph it ran, with the
 * checkpoint loaded as "resource-stack" by its AIR, the AIRs in `extra`, and `extraMetadata`, a
 * JSON text of what the person entered and the resources chosen (as the downloads of the site's
 * generator carry it in their EXIF UserComment).
 */
function civitaiComment(resources: unknown[]): string {
  const air = 'urn:air:sdxl:checkpoint:civitai:133005@782002';
  return JSON.stringify({
    'resource-stack': { class_type: 'CheckpointLoaderSimple', inputs: { ckpt_name: air } },
    '6': {
      class_type: 'smZ CLIPTextEncode',
      inputs: {
        text: 'a lighthouse at dusk, masterpiece',
        parser: 'A1111',
        clip: ['resource-stack', 1],
      },
      _meta: { title: 'Positive' },
    },
    '7': {
      class_type: 'smZ CLIPTextEncode',
      inputs: { text: 'blurry, lowres', parser: 'A1111', clip: ['resource-stack', 1] },
      _meta: { title: 'Negative' },
    },
    '5': { class_type: 'EmptyLatentImage', inputs: { width: 832, height: 1216, batch_size: 1 } },
    '11': {
      class_type: 'KSampler',
      inputs: {
        sampler_name: 'dpmpp_2m',
        scheduler: 'karras',
        seed: 1966159266,
        steps: 30,
        cfg: 4,
        denoise: 1,
        model: ['resource-stack', 0],
        positive: ['6', 0],
        negative: ['7', 0],
        latent_image: ['5', 0],
      },
    },
    '27': { class_type: 'VAEDecode', inputs: { samples: ['11', 0], vae: ['resource-stack', 2] } },
    '12': { class_type: 'SaveImage', inputs: { filename_prefix: 'ComfyUI', images: ['27', 0] } },
    extra: { airs: [air] },
    extraMetadata: JSON.stringify({
      prompt: 'a lighthouse at dusk',
      negativePrompt: 'blurry',
      steps: 30,
      cfgScale: 4,
      sampler: 'DPM++ 2M Karras',
      seed: 1966159266,
      workflowId: 'txt2img',
      resources,
    }),
  });
}

/** The prompt and settings entered, and the settings only the graph knows after them. */
const civitaiFields = (model: string, fromGraph: boolean): Fields => ({
  promptText: 'a lighthouse at dusk',
  negativePrompt: 'blurry',
  seed: 1966159266,
  modelVersion: model,
  platform: STABLE_DIFFUSION,
  notes:
    'Steps: 30, Sampler: DPM++ 2M Karras, CFG scale: 4, Seed: 1966159266, ' +
    (fromGraph
      ? `workflowId: txt2img, Scheduler: karras, Model: ${model}`
      : `Model: ${model}, workflowId: txt2img, Scheduler: karras`),
});

const graphCarriers: Case[] = [
  {
    name: 'a WebP whose IFD0 Model holds the API graph and Make the workflow',
    file: () => webpFile(ifd0Tiff(comfyTags())),
    expected: COMFY,
  },
  {
    name: 'an animated WebP (ANMF frames) with the same big-endian IFD0 tags',
    file: () => animatedWebpFile(ifd0Tiff(comfyTags(), false)),
    expected: COMFY,
  },
  {
    name: 'an animated WebP with only the workflow, in Make, read through the conversion',
    file: () =>
      animatedWebpFile(
        ifd0Tiff([{ tag: MAKE_TAG, text: `workflow:${pythonJson(comfyWorkflow())}` }]),
      ),
    expected: COMFY,
  },
  {
    name: 'a WebP whose extra_pnginfo keys fill Make and ImageDescription, the API graph lost',
    file: () =>
      webpFile(
        ifd0Tiff([
          { tag: MAKE_TAG, text: `title:${pythonJson('fox study')}` },
          { tag: DESCRIPTION_TAG, text: `workflow:${pythonJson(comfyWorkflow())}` },
        ]),
      ),
    expected: COMFY,
  },
  {
    // The API graph alone in the UserComment, as json.dumps writes the queued prompt (the PNG
    // text's form).
    name: 'a JPEG whose UserComment is the API graph itself',
    file: () => jpegFile(exifTiff(userComment('UNICODE', pythonJson(COMFY_API_GRAPH)), false)),
    expected: COMFY,
  },
  {
    // Custom savers write the PNG texts as one JSON object (ComfyUI_ExtendedImageFormats' README).
    name: 'a JPEG whose UserComment holds {"prompt": graph, "workflow": …}',
    file: () =>
      jpegFile(
        exifTiff(
          userComment('ASCII', pythonJson({ prompt: COMFY_API_GRAPH, workflow: comfyWorkflow() })),
          true,
        ),
      ),
    expected: COMFY,
  },
  {
    name: 'a PNG with only the editor workflow, read through the conversion',
    file: () => pngFile(tEXt('workflow', pythonJson(comfyWorkflow()))),
    expected: COMFY,
  },
  {
    name: "a hosted service's JPEG: what was entered wins, the resource's name is the model",
    file: () =>
      jpegFile(
        exifTiff(
          userComment(
            'UNICODE',
            civitaiComment([
              {
                modelVersionId: 782002,
                modelName: 'Juggernaut XL',
                modelVersionName: 'Jugg_X_RunDiffusion',
                strength: 1,
              },
            ]),
          ),
          false,
        ),
      ),
    expected: {
      kind: 'generation',
      generator: 'node-graph',
      fields: civitaiFields('Juggernaut XL Jugg_X_RunDiffusion', false),
    },
  },
  {
    name: 'the same with resources by version id only: the checkpoint the graph loads',
    file: () =>
      jpegFile(
        exifTiff(
          userComment('UNICODE', civitaiComment([{ modelVersionId: 782002, strength: 1 }])),
          false,
        ),
      ),
    expected: {
      kind: 'generation',
      generator: 'node-graph',
      fields: civitaiFields('urn:air:sdxl:checkpoint:civitai:133005@782002', true),
    },
  },
];

describe('node graphs outside the PNG text', () => {
  it.each(graphCarriers)('reads $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });
});

// A web UI's text as the saver nodes of the node-graph UI write it beside the graph when their
// prompt and model inputs are not wired: an empty prompt and "unknown" values (the A1111 text
// layout, modules/processing.py create_infotext in AUTOMATIC1111/stable-diffusion-webui).
const PLACEHOLDER_TEXTS = [
  'Steps: 20, Sampler: euler, CFG scale: 8, Seed: 0, Size: 512x512, Model: unknown',
  'unknown\nNegative prompt: unknown\nSteps: 20, Sampler: unknown, Seed: 0, Model: unknown',
];

// A web UI's own text: AUTOMATIC1111's layout, as above, with its usual settings.
const WEB_UI_TEXT =
  'a red fox in snow, (watercolour:1.2)\nNegative prompt: blurry, lowres\n' +
  'Steps: 28, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 6.5, Seed: 3735928559, ' +
  'Size: 832x1216, Model hash: 31e35c80fc, Model: sd_xl_base_1.0, Version: v1.10.1';

const WEB_UI: Outcome = {
  kind: 'generation',
  generator: 'web-ui',
  fields: {
    promptText: 'a red fox in snow, (watercolour:1.2)',
    negativePrompt: 'blurry, lowres',
    seed: 3735928559,
    modelVersion: 'sd_xl_base_1.0',
    platform: STABLE_DIFFUSION,
    notes: WEB_UI_TEXT.slice(WEB_UI_TEXT.indexOf('Steps:')),
  },
};

const graphPng = (...chunks: Uint8Array[]) =>
  pngFile(
    ...chunks,
    tEXt('prompt', pythonJson(COMFY_API_GRAPH)),
    tEXt('workflow', pythonJson(comfyWorkflow())),
  );

describe('a web UI text beside a node graph', () => {
  it.each(PLACEHOLDER_TEXTS)('takes the graph over a text of placeholders: %j', (text) => {
    expect(outcomeOf(graphPng(tEXt('parameters', text)))).toEqual(COMFY);
  });

  it('takes a real text over the graph', () => {
    expect(outcomeOf(graphPng(tEXt('parameters', WEB_UI_TEXT)))).toEqual(WEB_UI);
  });
});

// SwarmUI's metadata: its own parameters under `sui_image_params` (ids as the parameters' names
// simplified: negativeprompt, cfgscale…), the models used in `sui_models`, written as indented
// JSON in the PNG "parameters" text and the JPEG UserComment (docs/Image Metadata Format.md in
// github.com/mcmonkeyprojects/SwarmUI).
const SWARM_JSON = JSON.stringify(
  {
    sui_image_params: {
      prompt: 'a red fox in snow',
      negativeprompt: 'blurry',
      model: 'OfficialStableDiffusion/sd_xl_base_1.0',
      seed: 1234,
      steps: 20,
      cfgscale: 7,
      aspectratio: '1:1',
      width: 1024,
      height: 1024,
      sampler: 'euler',
      scheduler: 'karras',
      swarm_version: '0.9.2.1',
      date: '2024-08-07',
    },
    sui_models: [
      {
        name: 'OfficialStableDiffusion/sd_xl_base_1.0.safetensors',
        param: 'model',
        hash: '0x31e35c80fc',
      },
    ],
  },
  null,
  2,
);

const SWARM: Outcome = {
  kind: 'generation',
  generator: 'json-parameters',
  fields: {
    promptText: 'a red fox in snow',
    negativePrompt: 'blurry',
    seed: 1234,
    modelVersion: 'OfficialStableDiffusion/sd_xl_base_1.0',
    platform: STABLE_DIFFUSION,
    notes:
      'Steps: 20, Sampler: euler, Scheduler: karras, CFG scale: 7, Seed: 1234, Size: 1024x1024, ' +
      'Model: OfficialStableDiffusion/sd_xl_base_1.0, aspectratio: 1:1, swarm_version: 0.9.2.1, ' +
      'date: 2024-08-07',
  },
};

// NovelAI's settings as its PNG "Comment" holds them, here wrapped with its other texts in one
// JSON object as the alpha channel carries them (nai_meta_writer.py in
// github.com/NovelAI/novelai-image-metadata).
const NOVELAI_SETTINGS = {
  prompt: 'a fox, snow',
  steps: 28,
  height: 1216,
  width: 832,
  scale: 5,
  seed: 3210,
  sampler: 'k_euler_ancestral',
  uc: 'lowres, bad hands',
};

const NOVELAI_V3: Outcome = {
  kind: 'generation',
  generator: 'novelai',
  fields: {
    promptText: 'a fox, snow',
    negativePrompt: 'lowres, bad hands',
    seed: 3210,
    modelVersion: 'NovelAI Diffusion V3 7BCCAA2C',
    platform: '',
    notes:
      'Steps: 28, Sampler: k_euler_ancestral, CFG scale: 5, Seed: 3210, Size: 832x1216, ' +
      'Model: NovelAI Diffusion V3 7BCCAA2C',
  },
};

// Fooocus's own scheme: json.dumps of its settings sorted by key, the seed as text, beside a
// "fooocus_scheme" text (modules/meta_parser.py FooocusMetadataParser.parse_string and
// modules/private_logger.py in github.com/lllyasviel/Fooocus).
const FOOOCUS_JSON = pythonJson({
  adm_guidance: '(1.5, 0.8, 0.3)',
  base_model: 'juggernautXL_v8Rundiffusion',
  base_model_hash: 'aeb7e9e689',
  full_negative_prompt: ['unrealistic, saturated, high contrast'],
  full_prompt: ['a red fox in snow', 'a red fox in snow, intricate, elegant'],
  guidance_scale: 4,
  loras: [['sd_xl_offset_example-lora_1.0', 0.1, '4852686128']],
  metadata_scheme: 'fooocus',
  negative_prompt: '',
  performance: 'Speed',
  prompt: 'a red fox in snow',
  refiner_model: 'None',
  resolution: '(1152, 896)',
  sampler: 'dpmpp_2m_sde_gpu',
  scheduler: 'karras',
  seed: '5316384574046540372',
  sharpness: 2,
  steps: 30,
  styles: "['Fooocus V2', 'Fooocus Enhance', 'Fooocus Sharp']",
  vae: 'Default (model)',
  version: 'Fooocus v2.5.5',
});

// Easy Diffusion's settings under its request's names, in the order of TASK_TEXT_MAPPING
// (ui/easydiffusion/utils/save_utils.py in github.com/easydiffusion/easydiffusion); sdkit's
// save_dicts embeds them as JSON in a JPEG's or WebP's UserComment, and in a PNG as one text
// per setting, each value as Python's str() writes it (sdkit/utils/file_utils.py).
const EASY_DIFFUSION: [string, string | number | boolean | null][] = [
  ['prompt', 'a red fox in snow'],
  ['negative_prompt', 'blurry'],
  ['seed', 42],
  ['use_stable_diffusion_model', 'sd-v1-5'],
  ['clip_skip', false],
  ['use_vae_model', 'vae-ft-mse-840000-ema-pruned'],
  ['sampler_name', 'euler_a'],
  ['width', 512],
  ['height', 768],
  ['num_inference_steps', 25],
  ['guidance_scale', 7.5],
  ['use_lora_model', null],
  ['use_face_correction', null],
];

const pythonStr = (value: string | number | boolean | null) =>
  value === null ? 'None' : typeof value === 'boolean' ? (value ? 'True' : 'False') : String(value);

const easyDiffusionFields = (others: string): Fields => ({
  promptText: 'a red fox in snow',
  negativePrompt: 'blurry',
  seed: 42,
  modelVersion: 'sd-v1-5',
  platform: STABLE_DIFFUSION,
  notes: `Steps: 25, Sampler: euler_a, CFG scale: 7.5, Seed: 42, Size: 512x768, Model: sd-v1-5, ${others}`,
});

/**
 * A text in the web UI's layout as the hosted service writes it, its checkpoint named in
 * "Civitai resources" by model and version (src/utils/metadata/automatic.metadata.ts in
 * github.com/civitai/civitai reads the list from the settings line).
 */
const civitaiText = (resource: Record<string, unknown>) =>
  'a red fox in snow\nNegative prompt: blurry\nSteps: 25, Sampler: Euler a, CFG scale: 5, ' +
  'Seed: 1070944611, Size: 832x1216, Clip skip: 2, Model hash: 67ab2fd8ec, ' +
  `Model: ponyDiffusionV6XL_v6StartWithThisOne, Civitai resources: ${JSON.stringify([
    { type: 'checkpoint', modelVersionId: 290640, ...resource },
    { type: 'lora', weight: 0.8, modelVersionId: 135867, modelName: 'Detail Tweaker XL' },
  ])}`;

const jsonShapes: Case[] = [
  {
    name: 'SwarmUI in a PNG "parameters" text',
    file: () => pngFile(iTXt('parameters', SWARM_JSON, false)),
    expected: SWARM,
  },
  {
    name: 'SwarmUI in a JPEG UserComment',
    file: () => jpegFile(exifTiff(userComment('UNICODE', SWARM_JSON), false)),
    expected: SWARM,
  },
  {
    name: "NovelAI's texts as one object, its settings a JSON text in Comment, in a UserComment",
    file: () =>
      jpegFile(
        exifTiff(
          userComment(
            'UNICODE',
            JSON.stringify({
              Description: 'a fox, snow',
              Software: 'NovelAI',
              Source: 'NovelAI Diffusion V3 7BCCAA2C',
              Comment: JSON.stringify(NOVELAI_SETTINGS),
            }),
          ),
          false,
        ),
      ),
    expected: NOVELAI_V3,
  },
  {
    name: 'any settings as a JSON text in Comment, in a UserComment',
    file: () =>
      webpFile(
        exifTiff(
          userComment(
            'ASCII',
            JSON.stringify({ Comment: JSON.stringify({ prompt: 'a fox', steps: 20, seed: 7 }) }),
          ),
          true,
        ),
      ),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: {
        promptText: 'a fox',
        negativePrompt: '',
        seed: 7,
        modelVersion: '',
        platform: STABLE_DIFFUSION,
        notes: 'Steps: 20, Seed: 7',
      },
    },
  },
  {
    name: "Fooocus's own scheme: the seed beyond 2^53 kept as written in the notes",
    file: () => pngFile(tEXt('parameters', FOOOCUS_JSON), tEXt('fooocus_scheme', 'fooocus')),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: {
        promptText: 'a red fox in snow',
        negativePrompt: '',
        seed: null,
        modelVersion: 'juggernautXL_v8Rundiffusion',
        platform: STABLE_DIFFUSION,
        notes:
          'Steps: 30, Sampler: dpmpp_2m_sde_gpu, Scheduler: karras, CFG scale: 4, ' +
          'Seed: 5316384574046540372, Size: 1152x896, Model: juggernautXL_v8Rundiffusion, ' +
          'adm_guidance: "(1.5, 0.8, 0.3)", base_model_hash: aeb7e9e689, metadata_scheme: fooocus, ' +
          'performance: Speed, refiner_model: None, sharpness: 2, ' +
          `styles: "['Fooocus V2', 'Fooocus Enhance', 'Fooocus Sharp']", vae: Default (model), ` +
          'version: Fooocus v2.5.5',
      },
    },
  },
  {
    // The labels Fooocus's loader takes in place of its keys (meta_parser.py,
    // load_parameter_button_click: get_str('negative_prompt', 'Negative Prompt', …)).
    name: "Fooocus's settings under their labels",
    file: () =>
      pngFile(
        tEXt(
          'parameters',
          pythonJson({
            Prompt: 'a red fox in snow',
            'Negative Prompt': 'blurry',
            Styles: "['Fooocus V2']",
            Performance: 'Quality',
            Resolution: '(896, 1152)',
            'Guidance Scale': 4.5,
            'Base Model': 'juggernautXL_v8Rundiffusion.safetensors',
            Sampler: 'dpmpp_2m_sde_gpu',
            Scheduler: 'karras',
            Seed: '12345',
          }),
        ),
      ),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: {
        promptText: 'a red fox in snow',
        negativePrompt: 'blurry',
        seed: 12345,
        modelVersion: 'juggernautXL_v8Rundiffusion.safetensors',
        platform: STABLE_DIFFUSION,
        notes:
          'Sampler: dpmpp_2m_sde_gpu, Scheduler: karras, CFG scale: 4.5, Seed: 12345, ' +
          'Size: 896x1152, Model: juggernautXL_v8Rundiffusion.safetensors, ' +
          "Styles: ['Fooocus V2'], Performance: Quality",
      },
    },
  },
  {
    // RuinedFooocus, a fork: "Prompt", "Negative", "cfg", base_model_name (what
    // src/utils/metadata/rfooocus.metadata.ts in github.com/civitai/civitai reads).
    name: "RuinedFooocus's parameters",
    file: () =>
      pngFile(
        tEXt(
          'parameters',
          pythonJson({
            Prompt: 'a red fox in snow',
            Negative: 'blurry',
            steps: 30,
            cfg: 7,
            width: 1152,
            height: 896,
            seed: 1234,
            sampler_name: 'dpmpp_2m',
            scheduler: 'karras',
            base_model_name: 'sd_xl_base_1.0.safetensors',
            base_model_hash: '31e35c80fc',
            software: 'RuinedFooocus',
          }),
        ),
      ),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: {
        promptText: 'a red fox in snow',
        negativePrompt: 'blurry',
        seed: 1234,
        modelVersion: 'sd_xl_base_1.0.safetensors',
        platform: STABLE_DIFFUSION,
        notes:
          'Steps: 30, Sampler: dpmpp_2m, Scheduler: karras, CFG scale: 7, Seed: 1234, ' +
          'Size: 1152x896, Model: sd_xl_base_1.0.safetensors, base_model_hash: 31e35c80fc, ' +
          'software: RuinedFooocus',
      },
    },
  },
  {
    name: 'Easy Diffusion as JSON in a JPEG UserComment (UTF-16, as piexif writes it)',
    file: () =>
      jpegFile(
        exifTiff(userComment('UNICODE', JSON.stringify(Object.fromEntries(EASY_DIFFUSION))), true),
      ),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: easyDiffusionFields('clip_skip: false, use_vae_model: vae-ft-mse-840000-ema-pruned'),
    },
  },
  {
    name: 'Easy Diffusion as one PNG text per setting',
    file: () => pngFile(...EASY_DIFFUSION.map(([key, value]) => tEXt(key, pythonStr(value)))),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: easyDiffusionFields(
        'clip_skip: False, use_vae_model: vae-ft-mse-840000-ema-pruned, use_lora_model: None, ' +
          'use_face_correction: None',
      ),
    },
  },
  ...[
    { modelName: 'Pony Diffusion V6 XL', modelVersionName: 'V6 (start with this one)' },
    { modelName: 'Pony Diffusion V6 XL', versionName: 'V6 (start with this one)' },
  ].map((resource): Case => ({
    name: `a web UI text naming the checkpoint in Civitai resources (${Object.keys(resource)[1]})`,
    file: () => pngFile(tEXt('parameters', civitaiText(resource))),
    expected: {
      kind: 'generation',
      generator: 'web-ui',
      fields: {
        promptText: 'a red fox in snow',
        negativePrompt: 'blurry',
        seed: 1070944611,
        modelVersion: 'Pony Diffusion V6 XL V6 (start with this one)',
        platform: STABLE_DIFFUSION,
        notes: civitaiText(resource).slice(civitaiText(resource).indexOf('Steps:')),
      },
    },
  })),
];

describe('JSON in the shapes generators write it', () => {
  it.each(jsonShapes)('reads $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });
});

/** Midjourney's description read: --no is the negative prompt, --v the model. */
const MIDJOURNEY_FIELDS: Fields = {
  promptText: 'a lighthouse at dusk, oil painting',
  negativePrompt: 'text',
  seed: null,
  modelVersion: 'v6.1',
  platform: 'Midjourney',
  notes: `Parameters: --ar 16:9 --v 6.1 --no text, Model: v6.1, Job ID: ${MIDJOURNEY_JOB}`,
};
const MIDJOURNEY: Outcome = {
  kind: 'generation',
  generator: 'midjourney',
  fields: MIDJOURNEY_FIELDS,
};

// The older InvokeAI's "Dream" text: the prompt in quotes with its negative words in square
// brackets, then the command line's switches (ldm/invoke/args.py, Args.dream_prompt_str, in
// github.com/invoke-ai/InvokeAI 2.x).
const DREAM = '"a cat [blurry, lowres]" -s 50 -S 3540487223 -W 512 -H 512 -C 7.5 -A k_lms';

describe('command lines', () => {
  it.each<Case>([
    {
      name: "the older InvokeAI's Dream text: the bracketed words are the negative prompt",
      file: () => pngFile(tEXt('Dream', DREAM)),
      expected: {
        kind: 'generation',
        generator: 'invokeai',
        fields: {
          promptText: 'a cat',
          negativePrompt: 'blurry, lowres',
          seed: 3540487223,
          modelVersion: '',
          platform: STABLE_DIFFUSION,
          notes:
            'Steps: 50, Seed: 3540487223, Width: 512, Height: 512, CFG scale: 7.5, Sampler: k_lms',
        },
      },
    },
    {
      name: "Midjourney's PNG Description: --no is the negative prompt, --v the model",
      file: () => pngFile(tEXt('Description', MIDJOURNEY_DESCRIPTION), tEXt('Author', 'fox_fan')),
      expected: MIDJOURNEY,
    },
  ])('reads $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });
});

// NovelAI's version 4 and 4.5 settings in "Comment": a caption for the whole picture and one for
// each character, for the prompt (v4_prompt) and the undesired content (v4_negative_prompt),
// beside the older `prompt` and `uc` (the image generation request's parameters as NovelAI's
// site sends them and writes them back into the picture; docs.novelai.net, "Multi-Character
// Prompting").
const novelAiV4Comment = (withCharacters: boolean) =>
  JSON.stringify({
    prompt: 'two foxes in snow, best quality',
    steps: 28,
    height: 1216,
    width: 832,
    scale: 5,
    uncond_scale: 0,
    cfg_rescale: 0,
    seed: 1807437052,
    n_samples: 1,
    noise_schedule: 'karras',
    sampler: 'k_euler_ancestral',
    v4_prompt: {
      caption: {
        base_caption: 'two foxes in snow, best quality',
        char_captions: withCharacters
          ? [
              { char_caption: 'red fox, sitting', centers: [{ x: 0.3, y: 0.5 }] },
              { char_caption: 'arctic fox, running', centers: [{ x: 0.7, y: 0.5 }] },
            ]
          : [],
      },
      use_coords: true,
      use_order: true,
    },
    v4_negative_prompt: {
      caption: {
        base_caption: 'lowres, bad anatomy',
        char_captions: withCharacters
          ? [
              { char_caption: 'hat', centers: [{ x: 0.3, y: 0.5 }] },
              { char_caption: '', centers: [{ x: 0.7, y: 0.5 }] },
            ]
          : [],
      },
      legacy_uc: false,
    },
    uc: 'lowres, bad anatomy',
    request_type: 'PromptGenerateRequest',
  });

const novelAiPng = (withCharacters: boolean, source: string) =>
  pngFile(
    tEXt('Title', 'NovelAI generated image'),
    tEXt('Description', 'two foxes in snow, best quality'),
    tEXt('Software', 'NovelAI'),
    tEXt('Source', source),
    tEXt('Generation time', '5.2'),
    tEXt('Comment', novelAiV4Comment(withCharacters)),
  );

const novelAiV4 = (prompt: string, negative: string, model: string): Outcome => ({
  kind: 'generation',
  generator: 'novelai',
  fields: {
    promptText: prompt,
    negativePrompt: negative,
    seed: 1807437052,
    modelVersion: model,
    // NovelAI is not on the image platform list (model/catalogues.ts).
    platform: '',
    notes:
      'Steps: 28, Sampler: k_euler_ancestral, CFG scale: 5, Seed: 1807437052, Size: 832x1216, ' +
      `Model: ${model}`,
  },
});

describe("NovelAI's version 4 captions", () => {
  it.each<Case>([
    {
      name: 'V4.5 with two characters: the base caption, then each character’s, in order',
      file: () => novelAiPng(true, 'NovelAI Diffusion V4.5 4BDE2A90'),
      expected: novelAiV4(
        'two foxes in snow, best quality\nred fox, sitting\narctic fox, running',
        'lowres, bad anatomy\nhat',
        'NovelAI Diffusion V4.5 4BDE2A90',
      ),
    },
    {
      name: 'V4 without characters: the base captions alone',
      file: () => novelAiPng(false, 'NovelAI Diffusion V4 F6302A9D'),
      expected: novelAiV4(
        'two foxes in snow, best quality',
        'lowres, bad anatomy',
        'NovelAI Diffusion V4 F6302A9D',
      ),
    },
  ])('reads $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });
});

// An editor that keeps a picture's EXIF in its XMP writes the UserComment as exif:UserComment
// (Adobe's EXIF schema for XMP, http://ns.adobe.com/exif/1.0/).
const xmpUserComment = (text: string) => xmpPacket(xmpAlt('exif:UserComment', text));

const xmpCarriers: Case[] = [
  {
    name: "Midjourney's JPEG",
    file: () => jpegFile(undefined, { xmp: MIDJOURNEY_XMP }),
    expected: MIDJOURNEY,
  },
  {
    name: "Midjourney's WebP",
    file: () => webpFile(undefined, false, { xmp: MIDJOURNEY_XMP }),
    expected: MIDJOURNEY,
  },
  {
    name: "Midjourney's PNG, the packet in an iTXt",
    file: () => pngFile(iTXt('XML:com.adobe.xmp', MIDJOURNEY_XMP, false)),
    expected: MIDJOURNEY,
  },
  {
    name: 'a web UI text in exif:UserComment',
    file: () => jpegFile(undefined, { xmp: xmpUserComment(WEB_UI_TEXT) }),
    expected: WEB_UI,
  },
  {
    name: 'JSON in exif:UserComment',
    file: () => webpFile(undefined, false, { xmp: xmpUserComment(SWARM_JSON) }),
    expected: SWARM,
  },
  {
    // Draw Things' own JSON, as its help on sharing metadata shows it: the prompt as `c`, the
    // negative as `uc` (which NovelAI's settings hold too).
    name: "Draw Things' JSON in exif:UserComment",
    file: () =>
      jpegFile(undefined, {
        xmp: xmpUserComment(
          JSON.stringify({
            c: 'a red fox in snow',
            uc: 'blurry',
            seed: 4321,
            steps: 20,
            scale: 5,
            sampler: 'DPM++ 2M Karras',
            model: 'sd_xl_base_1.0_f16.ckpt',
          }),
        ),
      }),
    expected: {
      kind: 'generation',
      generator: 'json-parameters',
      fields: {
        promptText: 'a red fox in snow',
        negativePrompt: 'blurry',
        seed: 4321,
        modelVersion: 'sd_xl_base_1.0_f16.ckpt',
        platform: STABLE_DIFFUSION,
        notes:
          'Steps: 20, Sampler: DPM++ 2M Karras, CFG scale: 5, Seed: 4321, Model: sd_xl_base_1.0_f16.ckpt',
      },
    },
  },
  {
    name: 'a photo caption in dc:description, which is no generation data',
    file: () =>
      jpegFile(undefined, {
        xmp: xmpPacket(xmpAlt('dc:description', 'Harbour at dusk, Brittany')),
      }),
    expected: { kind: 'pictureOnly' },
  },
];

describe('XMP packets', () => {
  it.each(xmpCarriers)('reads $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });
});

// NovelAI's pictures carry their texts twice: as PNG texts and, gzipped JSON of the same texts
// without Title, in the lowest bits of the alpha values (nai_meta_writer.py in
// github.com/NovelAI/novelai-image-metadata); the web UI's extension hides its plain text there
// (scripts/stealth_pnginfo.py in github.com/ashen-sensored/sd_webui_stealth_pnginfo).
const NOVELAI_HIDDEN = JSON.stringify({
  Description: 'a fox, snow',
  Software: 'NovelAI',
  Source: 'NovelAI Diffusion V3 7BCCAA2C',
  'Generation time': '4.1',
  Comment: JSON.stringify(NOVELAI_SETTINGS),
});

const alphaCarriers: Case[] = [
  {
    name: "NovelAI's gzipped JSON (stealth_pngcomp)",
    file: () => rgbaPngWithHiddenText(64, 96, hiddenGzipText(NOVELAI_HIDDEN)),
    expected: NOVELAI_V3,
  },
  {
    name: "a web UI's plain text (stealth_pnginfo)",
    file: () => rgbaPngWithHiddenText(64, 96, hiddenPlainText(WEB_UI_TEXT)),
    expected: WEB_UI,
  },
  {
    name: 'hidden text beside PNG texts, which win',
    file: () =>
      rgbaPngWithHiddenText(64, 96, hiddenGzipText(NOVELAI_HIDDEN), {
        chunks: [tEXt('parameters', WEB_UI_TEXT)],
      }),
    expected: WEB_UI,
  },
  {
    name: 'hidden text beside PNG texts that hold no generation data',
    file: () =>
      rgbaPngWithHiddenText(64, 96, hiddenPlainText(WEB_UI_TEXT), {
        chunks: [tEXt('Software', 'Created with GIMP')],
      }),
    expected: WEB_UI,
  },
];

describe('the alpha channel', () => {
  it.each(alphaCarriers)('reads $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });
});

/** A prompt holding only unread data in its notes. */
const unread = (notes: string): Outcome => ({
  kind: 'generation',
  generator: 'unread',
  fields: { promptText: '', negativePrompt: '', seed: null, modelVersion: '', platform: '', notes },
});

// The texts below are made up: settings in layouts no generator the readers know writes, and
// the texts a camera or an editor leaves, which are no generation data.

/** Lines of 100 bytes, each a setting of its own, to `bytes` in all. */
const longSettings = (bytes: number) =>
  Array.from({ length: bytes / 100 }, (_, i) =>
    `seed_${String(i).padStart(5, '0')}=`.padEnd(99, 'x'),
  ).join('\n');

describe('data the readers do not understand', () => {
  it.each<Case>([
    {
      name: 'a PNG text of settings in a layout of its own',
      file: () =>
        pngFile(tEXt('Title', 'fox'), tEXt('generation_info', 'model=xyz; steps=20; seed=5')),
      expected: unread(
        'Generation data from the PNG text "generation_info", not read:\nmodel=xyz; steps=20; seed=5',
      ),
    },
    {
      name: 'JSON in "parameters" that names nothing known',
      file: () => pngFile(tEXt('parameters', '{"input": {"prompt": "a fox", "n_steps": 20}}')),
      expected: unread(
        'Generation data from the PNG text "parameters", not read:\n{"input": {"prompt": "a fox", "n_steps": 20}}',
      ),
    },
    {
      name: 'an EXIF ImageDescription of settings in a layout of its own',
      file: () => jpegFile(ifd0Tiff([{ tag: DESCRIPTION_TAG, text: 'sampler=ddim cfg=7' }])),
      expected: unread(
        'Generation data from the EXIF ImageDescription, not read:\nsampler=ddim cfg=7',
      ),
    },
    {
      name: 'a caption that merely mentions steps and seeds',
      file: () => pngFile(tEXt('Description', 'Steps leading down to the sea, seeds on the path')),
      expected: { kind: 'pictureOnly' },
    },
    {
      name: "an editor's name",
      file: () => pngFile(tEXt('Software', 'Created with GIMP')),
      expected: { kind: 'pictureOnly' },
    },
    {
      name: "a camera's make and model",
      file: () =>
        jpegFile(
          ifd0Tiff([
            { tag: MAKE_TAG, text: 'Canon' },
            { tag: MODEL_TAG, text: 'Canon EOS R5' },
          ]),
        ),
      expected: { kind: 'pictureOnly' },
    },
  ])('gives $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });

  it('keeps at most its bound of a long text, cut at a line end and marked', () => {
    const text = longSettings(2 * UNREAD_NOTES_LIMIT);
    const outcome = outcomeOf(pngFile(tEXt('sd_settings', text)));
    const head = 'Generation data from the PNG text "sd_settings", not read:\n';
    // The whole lines that fit, 99 bytes and a line break each, and the mark.
    const kept = text.slice(0, 100 * Math.floor(UNREAD_NOTES_LIMIT / 100) - 1);
    expect(outcome).toEqual(unread(`${head}${kept}\n…`));
  });
});

/** The default workflow with its nodes and links changed by `change`. */
function changedWorkflow(change: (nodes: WorkflowNode[], links: unknown[]) => void): string {
  const workflow = comfyWorkflow();
  change(workflow.nodes as WorkflowNode[], workflow.links as unknown[]);
  return JSON.stringify(workflow);
}

interface WorkflowNode {
  id: number;
  type: string;
  inputs?: { name: string; type: string; link: number | null }[];
}

/** Points the sampler's input `name` at link `link`. */
function relink(nodes: WorkflowNode[], name: string, link: number): void {
  const sampler = nodes.find((node) => node.type === 'KSampler');
  const input = sampler?.inputs?.find((slot) => slot.name === name);
  if (input === undefined) throw new Error(`The sampler has no input ${name}`);
  input.link = link;
}

/** The default workflow's reading without its prompt, which a broken link left out. */
const WITHOUT_PROMPT: Outcome = { ...COMFY, fields: { ...COMFY_FIELDS, promptText: '' } };

const LAUGHS = Array.from(
  { length: 9 },
  (_, i) => `<!ENTITY lol${i + 1} "${`&lol${i};`.repeat(10)}">`,
).join('');

/** A packet whose description draws on entities declared to expand to a billion "lol"s. */
const BILLION_LAUGHS =
  `<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol0 "lol">${LAUGHS}]>` +
  xmpPacket(xmpAlt('dc:description', `&lol9; --v 6.1 Job ID: ${MIDJOURNEY_JOB}`)).replace(
    '&amp;lol9;',
    '&lol9;',
  );

/** `count` text chunks whose keywords are all different, each holding a few bytes. */
function manyTextChunks(count: number): Uint8Array[] {
  return Array.from({ length: count }, (_, i) => tEXt(`k${i}`, 'x'));
}

const hostile: Case[] = [
  {
    // A search for the job id that took white space before it went over the run from every
    // place in it: the square of two million.
    name: 'a description of two million spaces, no job id after them',
    file: () => pngFile(tEXt('Description', `a fox${' '.repeat(2_000_000)}x`)),
    expected: { kind: 'pictureOnly' },
  },
  {
    name: 'an XMP packet declaring entities that expand to a billion words',
    file: () => jpegFile(undefined, { xmp: BILLION_LAUGHS }),
    expected: { kind: 'pictureOnly' },
  },
  {
    // No declaration: the reference stays as written, never looked up.
    name: 'an XMP description referring to an entity it never declares',
    file: () =>
      jpegFile(undefined, {
        xmp: MIDJOURNEY_XMP.replace('oil painting', 'oil &lol9; painting'),
      }),
    expected: {
      ...MIDJOURNEY,
      fields: {
        ...MIDJOURNEY_FIELDS,
        promptText: 'a lighthouse at dusk, oil &lol9; painting',
      },
    },
  },
  {
    name: 'an alpha channel whose hidden length claims 512 MiB',
    file: () =>
      rgbaPngWithHiddenText(64, 96, hiddenBytes(GZIP_MAGIC, new Uint8Array(8), 0xffffffff)),
    expected: { kind: 'pictureOnly' },
  },
  {
    name: 'an alpha channel whose plain text claims more than the picture holds',
    file: () => rgbaPngWithHiddenText(64, 96, hiddenBytes(PLAIN_MAGIC, ascii('a fox'), 64 * 96)),
    expected: { kind: 'pictureOnly' },
  },
  {
    name: 'a workflow whose prompt comes through a cycle of reroutes',
    file: () =>
      pngFile(
        tEXt(
          'workflow',
          changedWorkflow((nodes, links) => {
            for (const id of [20, 21]) {
              nodes.push({ id, type: 'Reroute', inputs: [{ name: '', type: '*', link: id - 9 }] });
            }
            // 10: reroute 20 → the sampler's positive; 11: 21 → 20; 12: 20 → 21.
            links.push(
              [10, 20, 0, 3, 1, 'CONDITIONING'],
              [11, 21, 0, 20, 0, '*'],
              [12, 20, 0, 21, 0, '*'],
            );
            relink(nodes, 'positive', 10);
          }),
        ),
      ),
    expected: WITHOUT_PROMPT,
  },
  {
    name: 'a workflow whose prompt link leads to a node it lacks',
    file: () =>
      pngFile(
        tEXt(
          'workflow',
          changedWorkflow((nodes) => {
            nodes.splice(
              nodes.findIndex((node) => node.id === 6),
              1,
            );
          }),
        ),
      ),
    expected: WITHOUT_PROMPT,
  },
  {
    name: 'a workflow whose prompt link is missing from its links',
    file: () =>
      pngFile(
        tEXt(
          'workflow',
          changedWorkflow((nodes) => relink(nodes, 'positive', 404)),
        ),
      ),
    expected: WITHOUT_PROMPT,
  },
  {
    name: 'IFD0 tags whose lengths run past the block, beside a whole one',
    file: () =>
      webpFile(
        ifd0Tiff([
          { tag: MODEL_TAG, text: `prompt:${pythonJson(COMFY_API_GRAPH)}`, count: 0x7fffffff },
          { tag: DESCRIPTION_TAG, text: 'sampler=ddim', count: 0xffffffff },
          { tag: MAKE_TAG, text: `workflow:${pythonJson(comfyWorkflow())}` },
        ]),
      ),
    expected: COMFY,
  },
  {
    name: 'IFD0 tags whose lengths all run past the block',
    file: () =>
      webpFile(
        ifd0Tiff([
          { tag: MODEL_TAG, text: `prompt:${pythonJson(COMFY_API_GRAPH)}`, count: 0x10000 },
        ]),
      ),
    expected: { kind: 'pictureOnly' },
  },
  {
    name: 'a web UI text before 100,000 text chunks of other keywords',
    file: () => pngFile(tEXt('parameters', WEB_UI_TEXT), ...manyTextChunks(100_000)),
    expected: WEB_UI,
  },
  {
    // Only the first MAX_PNG_KEYWORDS keywords are read; the reading says texts were left.
    name: 'a web UI text after 100,000 text chunks of other keywords',
    file: () => pngFile(...manyTextChunks(100_000), tEXt('parameters', WEB_UI_TEXT)),
    expected: { kind: 'pictureOnly', cut: true },
  },
  {
    name: "a hosted service's extraMetadata text nested 100,000 deep: the graph alone",
    file: () =>
      webpFile(
        exifTiff(
          userComment(
            'UNICODE',
            civitaiComment([]).replace(
              /"extraMetadata":".*"}$/,
              () => `"extraMetadata":"${'['.repeat(100_000)}${']'.repeat(100_000)}"}`,
            ),
          ),
          false,
        ),
      ),
    expected: {
      kind: 'generation',
      generator: 'node-graph',
      fields: {
        promptText: 'a lighthouse at dusk, masterpiece',
        negativePrompt: 'blurry, lowres',
        seed: 1966159266,
        modelVersion: 'urn:air:sdxl:checkpoint:civitai:133005@782002',
        platform: STABLE_DIFFUSION,
        notes:
          'Steps: 30, Sampler: dpmpp_2m, Scheduler: karras, CFG scale: 4, Seed: 1966159266, ' +
          'Model: urn:air:sdxl:checkpoint:civitai:133005@782002',
      },
    },
  },
];

describe('bad input for the newer readers', () => {
  it.each(hostile)('gives a result for $name', ({ file, expected }) => {
    expect(outcomeOf(file())).toEqual(expected);
  });

  it('gives a workflow of 100,000 nodes, past the bound on values, as unread and cut', () => {
    // Its nodes are one member of the workflow, so the bound leaves none of them to convert:
    // the notes keep the start of the text, and the reading says a bound cut it.
    const notes = Array.from({ length: 100_000 }, (_, i) => ({
      id: 100 + i,
      type: 'Note',
      mode: 0,
    }));
    const text = JSON.stringify(comfyWorkflow(notes));
    const head = 'Generation data from the PNG text "workflow", not read:\n';
    // Its first UNREAD_NOTES_LIMIT bytes of UTF-8, which end among ASCII characters.
    const kept = new TextDecoder().decode(
      new TextEncoder().encode(text).slice(0, UNREAD_NOTES_LIMIT),
    );
    expect(outcomeOf(pngFile(tEXt('workflow', text)))).toEqual({
      ...unread(`${head}${kept}\n…`),
      cut: true,
    });
  });
});
