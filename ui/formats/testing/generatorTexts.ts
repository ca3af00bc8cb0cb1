// Generation data as generators write it, for the readers' tests and benchmarks. Each text
// follows the writer's own source or documentation, named beside it; the values are made up.
import { xmpAlt, xmpPacket } from './imageFiles';

/**
 * JSON as Python's json.dumps writes it by default, which is how the node-graph UI (ComfyUI)
 * and other Python generators serialise their data: ", " and ": " between items, and every
 * character beyond ASCII as a \u escape (ensure_ascii).
 */
export function pythonJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(pythonJson).join(', ')}]`;
  if (typeof value === 'object' && value !== null) {
    const members = Object.entries(value).map(
      ([key, item]) => `${pythonJson(key)}: ${pythonJson(item)}`,
    );
    return `{${members.join(', ')}}`;
  }
  return JSON.stringify(value).replace(
    /[\u0080-\uffff]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

export const COMFY_PROMPT = 'a café by the sea, watercolour';
export const COMFY_NEGATIVE = 'text, watermark';
export const COMFY_SEED = 156680208700286;
export const COMFY_CHECKPOINT = 'v1-5-pruned-emaonly.safetensors';

/**
 * The API graph of the node-graph UI's default text-to-image workflow, as its SaveImage node and
 * its WebP save write it ("prompt": comfy_api/latest/_ui.py and comfy_extras/nodes_images.py in
 * github.com/comfyanonymous/ComfyUI, json.dumps of the queued prompt), titles in `_meta`.
 */
export const COMFY_API_GRAPH = {
  '3': {
    inputs: {
      seed: COMFY_SEED,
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
    class_type: 'KSampler',
    _meta: { title: 'KSampler' },
  },
  '4': {
    inputs: { ckpt_name: COMFY_CHECKPOINT },
    class_type: 'CheckpointLoaderSimple',
    _meta: { title: 'Load Checkpoint' },
  },
  '5': {
    inputs: { width: 512, height: 512, batch_size: 1 },
    class_type: 'EmptyLatentImage',
    _meta: { title: 'Empty Latent Image' },
  },
  '6': {
    inputs: { text: COMFY_PROMPT, clip: ['4', 1] },
    class_type: 'CLIPTextEncode',
    _meta: { title: 'CLIP Text Encode (Prompt)' },
  },
  '7': {
    inputs: { text: COMFY_NEGATIVE, clip: ['4', 1] },
    class_type: 'CLIPTextEncode',
    _meta: { title: 'CLIP Text Encode (Prompt)' },
  },
  '8': {
    inputs: { samples: ['3', 0], vae: ['4', 2] },
    class_type: 'VAEDecode',
    _meta: { title: 'VAE Decode' },
  },
  '9': {
    inputs: { filename_prefix: 'ComfyUI', images: ['8', 0] },
    class_type: 'SaveImage',
    _meta: { title: 'Save Image' },
  },
};

/** What the readers give for COMFY_API_GRAPH: the sampler's settings, the checkpoint. */
export const COMFY_SETTINGS =
  `Steps: 20, Sampler: euler, Scheduler: normal, CFG scale: 8, Seed: ${COMFY_SEED}, ` +
  `Model: ${COMFY_CHECKPOINT}`;

type LinkRow = [id: number, from: number, slot: number, to: number, toSlot: number, type: string];

/**
 * The same workflow as the editor saves it beside the API graph ("workflow", the extra_pnginfo
 * the front end sends: the LiteGraph serialisation of github.com/Comfy-Org/ComfyUI_frontend,
 * links as [id, origin, origin slot, target, target slot, type] rows), positions and sizes left
 * out. `extraNodes` are added to its nodes.
 */
export function comfyWorkflow(extraNodes: readonly unknown[] = []): Record<string, unknown> {
  const links: LinkRow[] = [
    [1, 4, 0, 3, 0, 'MODEL'],
    [2, 5, 0, 3, 3, 'LATENT'],
    [3, 4, 1, 6, 0, 'CLIP'],
    [4, 6, 0, 3, 1, 'CONDITIONING'],
    [5, 4, 1, 7, 0, 'CLIP'],
    [6, 7, 0, 3, 2, 'CONDITIONING'],
    [7, 3, 0, 8, 0, 'LATENT'],
    [8, 4, 2, 8, 1, 'VAE'],
    [9, 8, 0, 9, 0, 'IMAGE'],
  ];
  const nodes = [
    {
      id: 4,
      type: 'CheckpointLoaderSimple',
      mode: 0,
      outputs: [
        { name: 'MODEL', type: 'MODEL', links: [1] },
        { name: 'CLIP', type: 'CLIP', links: [3, 5] },
        { name: 'VAE', type: 'VAE', links: [8] },
      ],
      widgets_values: [COMFY_CHECKPOINT],
    },
    {
      id: 6,
      type: 'CLIPTextEncode',
      mode: 0,
      inputs: [{ name: 'clip', type: 'CLIP', link: 3 }],
      outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [4] }],
      widgets_values: [COMFY_PROMPT],
    },
    {
      id: 7,
      type: 'CLIPTextEncode',
      mode: 0,
      inputs: [{ name: 'clip', type: 'CLIP', link: 5 }],
      outputs: [{ name: 'CONDITIONING', type: 'CONDITIONING', links: [6] }],
      widgets_values: [COMFY_NEGATIVE],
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
      widgets_values: [COMFY_SEED, 'randomize', 20, 8, 'euler', 'normal', 1],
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
    ...extraNodes,
  ];
  return {
    last_node_id: 9,
    last_link_id: 9,
    nodes,
    links,
    groups: [],
    config: {},
    extra: { ds: { scale: 1, offset: [0, 0] } },
    version: 0.4,
  };
}

export const MIDJOURNEY_JOB = '6f1a2b3c-4d5e-4f60-8a7b-9c0d1e2f3a4b';

/**
 * Midjourney's description of a picture: the prompt as typed, its parameters, then the job id,
 * as Midjourney writes it into the PNG "Description" text and the XMP dc:description of its
 * downloads (docs.midjourney.com, "Parameter List" for --ar, --v and --no).
 */
export const MIDJOURNEY_DESCRIPTION = `a lighthouse at dusk, oil painting --ar 16:9 --v 6.1 --no text Job ID: ${MIDJOURNEY_JOB}`;

/**
 * Midjourney's XMP packet: the description as dc:description's default language, and the IPTC
 * digital source type its downloads declare (docs.midjourney.com, on the metadata of images).
 */
export const MIDJOURNEY_XMP = xmpPacket(
  '<Iptc4xmpExt:DigitalSourceType>http://cv.iptc.org/newscodes/digitalsourcetype/' +
    'trainedAlgorithmicMedia</Iptc4xmpExt:DigitalSourceType>' +
    xmpAlt('dc:description', MIDJOURNEY_DESCRIPTION),
);
