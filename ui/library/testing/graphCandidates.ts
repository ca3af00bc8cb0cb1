// A node graph's values as the controller offers them for choosing by hand: a workflow whose
// sampler takes two encoders' texts joined (quality tags and the subject), an SDXL encoder with
// its two texts, a negative, a base pass and a refiner pass with a seed each (the refiner's too
// large for a number to hold exactly), and one checkpoint.

import type { GraphCandidates, GraphField } from '../../formats/graphFields';

function field(key: string, title: string, classType: string, value: string): GraphField {
  const [node = '', input = ''] = key.split('.');
  return { key, node, title, classType, input, value };
}

export const GRAPH_CANDIDATES: GraphCandidates = {
  fingerprint: '0123456789abcdef',
  texts: [
    field('6.text', 'Subject', 'CLIPTextEncode', 'a red fox in snow\nsoft morning light'),
    field('7.text', 'Negative', 'CLIPTextEncode', 'lowres, blurry'),
    field('10.text', 'Quality tags', 'CLIPTextEncode', 'masterpiece, best quality'),
    field('15.text_g', 'CLIPTextEncodeSDXL', 'CLIPTextEncodeSDXL', 'wide shot'),
    field('15.text_l', 'CLIPTextEncodeSDXL', 'CLIPTextEncodeSDXL', 'film grain'),
  ],
  seeds: [
    field('3.seed', 'KSampler', 'KSampler', '42'),
    field('12.noise_seed', 'Refiner', 'KSamplerAdvanced', '18446744073709551615'),
  ],
  models: [field('4.ckpt_name', 'Load Checkpoint', 'CheckpointLoaderSimple', 'base.safetensors')],
};
