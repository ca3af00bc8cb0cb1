// The names of the widget values that the node-graph editor (ComfyUI) saves in a workflow. A
// workflow keeps a node's widget values as a bare list (`widgets_values`) in the order the node
// type declares its widget inputs; the API graph names each one. The names here are those of the
// node types' declarations in ComfyUI's own source (nodes.py and comfy_extras/), required inputs
// before optional ones, inputs that take a link only (model, clip, conditioning…) left out.
//
// After an integer widget declared with `control_after_generate`, and after any integer widget
// named seed or noise_seed, the editor adds a widget of its own ("fixed", "increment",
// "decrement", "randomize") that says how the number changes between runs. It is saved among the
// values but is no input of the API graph; CONTROL_AFTER_GENERATE marks its place.

export const CONTROL_AFTER_GENERATE = 'control_after_generate';

const C = CONTROL_AFTER_GENERATE;

/** The editor's modes for a number (or list choice) changed after each run. */
const CONTROL_MODES: ReadonlySet<unknown> = new Set([
  'fixed',
  'increment',
  'decrement',
  'randomize',
  'increment-wrap',
]);

/** Whether the value is one the editor's run-to-run control widget holds. */
export function isControlMode(value: unknown): boolean {
  return CONTROL_MODES.has(value);
}

/**
 * The widget names of the core and widely used node types, by type. A Map, not an object, so
 * that a type named "constructor" or "__proto__" finds nothing.
 */
export const WIDGET_NAMES: ReadonlyMap<string, readonly string[]> = new Map<
  string,
  readonly string[]
>([
  // Sampling
  ['KSampler', ['seed', C, 'steps', 'cfg', 'sampler_name', 'scheduler', 'denoise']],
  [
    'KSamplerAdvanced',
    [
      'add_noise',
      'noise_seed',
      C,
      'steps',
      'cfg',
      'sampler_name',
      'scheduler',
      'start_at_step',
      'end_at_step',
      'return_with_leftover_noise',
    ],
  ],
  ['SamplerCustom', ['add_noise', 'noise_seed', C, 'cfg']],
  ['RandomNoise', ['noise_seed', C]],
  ['KSamplerSelect', ['sampler_name']],
  ['BasicScheduler', ['scheduler', 'steps', 'denoise']],
  ['KarrasScheduler', ['steps', 'sigma_max', 'sigma_min', 'rho']],
  ['SDTurboScheduler', ['steps', 'denoise']],
  ['CFGGuider', ['cfg']],
  ['DualCFGGuider', ['cfg_conds', 'cfg_cond2_negative', 'style']],
  ['FluxGuidance', ['guidance']],
  ['ModelSamplingDiscrete', ['sampling', 'zsnr']],
  ['ModelSamplingSD3', ['shift']],
  ['ModelSamplingFlux', ['max_shift', 'base_shift', 'width', 'height']],
  // Text encoding
  ['CLIPTextEncode', ['text']],
  [
    'CLIPTextEncodeSDXL',
    ['width', 'height', 'crop_w', 'crop_h', 'target_width', 'target_height', 'text_g', 'text_l'],
  ],
  ['CLIPTextEncodeSDXLRefiner', ['ascore', 'width', 'height', 'text']],
  ['CLIPTextEncodeFlux', ['clip_l', 't5xxl', 'guidance']],
  ['CLIPTextEncodeSD3', ['clip_l', 'clip_g', 't5xxl', 'empty_padding']],
  ['CLIPSetLastLayer', ['stop_at_clip_layer']],
  ['ConditioningAverage', ['conditioning_to_strength']],
  ['ConditioningSetArea', ['width', 'height', 'x', 'y', 'strength']],
  ['ConditioningSetTimestepRange', ['start', 'end']],
  ['ControlNetApply', ['strength']],
  ['ControlNetApplyAdvanced', ['strength', 'start_percent', 'end_percent']],
  // Loaders
  ['CheckpointLoaderSimple', ['ckpt_name']],
  ['CheckpointLoader', ['config_name', 'ckpt_name']],
  ['unCLIPCheckpointLoader', ['ckpt_name']],
  ['UNETLoader', ['unet_name', 'weight_dtype']],
  ['CLIPLoader', ['clip_name', 'type', 'device']],
  ['DualCLIPLoader', ['clip_name1', 'clip_name2', 'type', 'device']],
  ['TripleCLIPLoader', ['clip_name1', 'clip_name2', 'clip_name3']],
  ['VAELoader', ['vae_name']],
  ['LoraLoader', ['lora_name', 'strength_model', 'strength_clip']],
  ['LoraLoaderModelOnly', ['lora_name', 'strength_model']],
  ['ControlNetLoader', ['control_net_name']],
  ['UpscaleModelLoader', ['model_name']],
  // Latents and images
  ['EmptyLatentImage', ['width', 'height', 'batch_size']],
  ['EmptySD3LatentImage', ['width', 'height', 'batch_size']],
  ['LatentUpscale', ['upscale_method', 'width', 'height', 'crop']],
  ['LatentUpscaleBy', ['upscale_method', 'scale_by']],
  ['ImageScale', ['upscale_method', 'width', 'height', 'crop']],
  ['ImageScaleBy', ['upscale_method', 'scale_by']],
  ['VAEEncodeForInpaint', ['grow_mask_by']],
  ['VAEDecodeTiled', ['tile_size', 'overlap', 'temporal_size', 'temporal_overlap']],
  ['LoadImage', ['image', 'upload']],
  ['SaveImage', ['filename_prefix']],
  // Primitives and strings
  ['PrimitiveString', ['value']],
  ['PrimitiveStringMultiline', ['value']],
  ['PrimitiveInt', ['value', C]],
  ['PrimitiveFloat', ['value']],
  ['PrimitiveBoolean', ['value']],
  ['StringConcatenate', ['string_a', 'string_b', 'delimiter']],
]);

/** The integer widgets after which the editor adds its control widget whatever the node says. */
export const SEED_WIDGET_NAMES: ReadonlySet<string> = new Set(['seed', 'noise_seed']);
