// Crafted picture files whose generation data once held the window for seconds when dropped on
// it, and files past each bound on what the readers read: the cases of the readers' benchmarks,
// in Node (generationData.bench.ts) and in the window's own engine (bench/reader_bench.mjs).
// Beside them, pictures of a generator's usual size in each carrier the readers look in.

import { GZIP_MAGIC, hiddenBytes, rgbaPngWithHiddenText } from './alphaPng';
import { COMFY_API_GRAPH, comfyWorkflow, MIDJOURNEY_XMP, pythonJson } from './generatorTexts';
import {
  exifTiff,
  ifd0Tiff,
  jpegFile,
  pngFile,
  tEXt,
  userComment,
  webpFile,
  xmpAlt,
  xmpPacket,
} from './imageFiles';

const MB = 1_000_000;

/**
 * A node graph of text nodes all feeding one concatenation node, of about `bytes`: the sampler,
 * its save node and the concatenation first, then the text nodes, so that a reading walks as
 * many of them as it reads.
 */
function fanInGraph(bytes: number): string {
  const encoders: string[] = [];
  const inputs: string[] = [];
  for (let size = 0, i = 0; size < bytes; i++) {
    encoders.push(`"e${i}":{"class_type":"CLIPTextEncode","inputs":{"text":"a fox, part ${i}"}}`);
    inputs.push(`"conditioning_${i}":["e${i}",0]`);
    size += (encoders.at(-1) as string).length + (inputs.at(-1) as string).length + 2;
  }
  const head = [
    '"s":{"class_type":"KSampler","inputs":{"seed":1,"positive":["c",0],"latent_image":["l",0]}}',
    '"v":{"class_type":"SaveImage","inputs":{"images":["s",0]}}',
    `"c":{"class_type":"ConditioningConcat","inputs":{${inputs.join(',')}}}`,
  ];
  return `{${[...head, ...encoders].join(',')}}`;
}

/** 100,000 nodes in chains, as in the readers' tests: the samplers first, then the chains. */
function chainGraph(): string {
  const nodes: string[] = [];
  for (let i = 1; i <= 10_000; i++) {
    nodes.push(
      `"${i}":{"class_type":"KSampler","inputs":{"seed":${i},"model":["c45000",0],` +
        `"positive":["t45000",0],"latent_image":["${i - 1}",0]}}`,
    );
  }
  nodes.push('"c0":{"class_type":"CheckpointLoaderSimple","inputs":{"ckpt_name":"deep"}}');
  nodes.push('"t0":{"class_type":"CLIPTextEncode","inputs":{"text":"deep fox"}}');
  for (let i = 1; i <= 45_000; i++) {
    nodes.push(`"c${i}":{"class_type":"LoraLoader","inputs":{"model":["c${i - 1}",0]}}`);
    nodes.push(
      `"t${i}":{"class_type":"ConditioningSetArea","inputs":{"conditioning":["t${i - 1}",0]}}`,
    );
  }
  return `{${nodes.join(',')}}`;
}

/** `unit` repeated to `bytes` characters. */
const fill = (unit: string, bytes: number) =>
  unit.repeat(Math.ceil(bytes / unit.length)).slice(0, bytes);

/** `bytes` of noise from a fixed seed: picture data that does not compress. */
function noise(bytes: number): Uint8Array {
  const out = new Uint8Array(bytes);
  let seed = 2463534242;
  for (let i = 0; i < bytes; i++) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    out[i] = seed & 0xff;
  }
  return out;
}

/**
 * The node-graph UI's default graph with `loras` LoRA loaders chained between the checkpoint and
 * the sampler, as the API graph ("prompt") and as the editor's workflow with each node's place
 * and size: about 1 kB of workflow a node, as the editor saves them.
 */
function loraGraph(loras: number): { prompt: string; workflow: string } {
  const graph: Record<string, unknown> = { ...COMFY_API_GRAPH };
  const nodes: unknown[] = [];
  for (let i = 1; i <= loras; i++) {
    const from = i === 1 ? '4' : `l${i - 1}`;
    graph[`l${i}`] = {
      inputs: {
        lora_name: `style_${i}.safetensors`,
        strength_model: 0.6,
        strength_clip: 0.6,
        model: [from, 0],
        clip: [from, 1],
      },
      class_type: 'LoraLoader',
      _meta: { title: `Load LoRA ${i}` },
    };
    nodes.push({
      id: 100 + i,
      type: 'LoraLoader',
      pos: [400 + 20 * i, 300 + 10 * i],
      size: [315, 126],
      flags: {},
      order: i,
      mode: 0,
      inputs: [
        { name: 'model', type: 'MODEL', link: null },
        { name: 'clip', type: 'CLIP', link: null },
      ],
      outputs: [
        { name: 'MODEL', type: 'MODEL', links: [], slot_index: 0 },
        { name: 'CLIP', type: 'CLIP', links: [], slot_index: 1 },
      ],
      properties: { 'Node name for S&R': 'LoraLoader', models: [] },
      widgets_values: [`style_${i}.safetensors`, 0.6, 0.6],
      title: `Load LoRA ${i}: ${'a note on what this style does, '.repeat(12)}`,
    });
  }
  const sampler = COMFY_API_GRAPH['3'];
  graph['3'] = { ...sampler, inputs: { ...sampler.inputs, model: [`l${loras}`, 0] } };
  return { prompt: pythonJson(graph), workflow: pythonJson(comfyWorkflow(nodes)) };
}

/** A 1024×1536 RGBA PNG of about 2 MB, as generators make them, with the given chunks. */
const twoMegabytePng = (...chunks: Uint8Array[]) =>
  rgbaPngWithHiddenText(1024, 1536, new Uint8Array(0), { noise: 1, chunks });

/**
 * Pictures of a generator's usual size, about 2 MB, one for each carrier the readers look in,
 * each with what a generator writes there: reading one must stay well under 5 ms.
 */
export const PICTURE_FILES: [name: string, file: () => Uint8Array][] = [
  [
    'a 1024×1536 RGBA PNG without generation data, its alpha channel looked at',
    () => twoMegabytePng(tEXt('Software', 'Created with GIMP')),
  ],
  [
    'a 1024×1536 PNG with a node graph of 67 nodes and its workflow',
    () => {
      const { prompt, workflow } = loraGraph(60);
      return twoMegabytePng(tEXt('prompt', prompt), tEXt('workflow', workflow));
    },
  ],
  [
    "a JPEG of 2 MB with Midjourney's XMP packet",
    () =>
      jpegFile(undefined, {
        // Writers pad a packet with white space, for editing in place.
        xmp: MIDJOURNEY_XMP.replace('<?xpacket end', `${' '.repeat(2048)}\n<?xpacket end`),
        picture: noise(2 * MB),
      }),
  ],
  [
    'a WebP of 2 MB with a node graph of 67 nodes and its workflow in IFD0',
    () => {
      const { prompt, workflow } = loraGraph(60);
      const tags = [
        { tag: 0x0110, text: `prompt:${prompt}` },
        { tag: 0x010f, text: `workflow:${workflow}` },
      ];
      return webpFile(ifd0Tiff(tags), false, { picture: noise(2 * MB) });
    },
  ],
];

/** A workflow of `count` nodes after the default ones, each a few values. */
const hugeWorkflow = (count: number) =>
  JSON.stringify(
    comfyWorkflow(
      Array.from({ length: count }, (_, i) => ({ id: 100 + i, type: 'Note', mode: 0 })),
    ),
  );

/** Each case's name and its file, made when asked for: some are tens of megabytes. */
export const CRAFTED_FILES: [name: string, file: () => Uint8Array][] = [
  [
    'a node graph of text nodes all feeding one, 2.7 MB',
    () => pngFile(tEXt('prompt', fanInGraph(2.7 * MB))),
  ],
  [
    'a node graph of text nodes all feeding one, 5.5 MB',
    () => pngFile(tEXt('prompt', fanInGraph(5.5 * MB))),
  ],
  [
    'a parameters text of 8 MB: prompt lines, then the settings',
    () => pngFile(tEXt('parameters', `${fill('a red fox, snow\n', 8 * MB)}\nSteps: 20, Seed: 1`)),
  ],
  [
    'a parameters text of 8 MB: one settings line, a value running on over its commas',
    () => pngFile(tEXt('parameters', `a fox\nSteps: 20, Styles: ${fill('x, ', 8 * MB)}`)),
  ],
  [
    'a parameters text of 8 MB: lines of pairs whose keys only contain Steps and Seed',
    () => pngFile(tEXt('parameters', fill('Steps taken: 1, Seedling: 2\n', 8 * MB))),
  ],
  ['a node graph of 100,000 nodes, 8.2 MB', () => pngFile(tEXt('prompt', chainGraph()))],
  [
    'a parameters text of 64 MB, past the bound on text',
    () => pngFile(tEXt('parameters', fill('a red fox, ', 64 * MB))),
  ],
  [
    'a WebP UserComment of 64 MB, past the bound on text',
    () => webpFile(exifTiff(userComment('ASCII', fill('a red fox, ', 64 * MB)), true)),
  ],
  ['a workflow of 100,000 nodes, 3.8 MB', () => pngFile(tEXt('workflow', hugeWorkflow(100_000)))],
  [
    'a PNG of 100,000 text chunks of different keywords',
    () => pngFile(...Array.from({ length: 100_000 }, (_, i) => tEXt(`k${i}`, 'x'))),
  ],
  [
    'an XMP packet of 8 MB in a WebP, one description past the bound on text',
    () =>
      webpFile(undefined, false, {
        xmp: xmpPacket(xmpAlt('dc:description', fill('a fox & ', 8 * MB))),
      }),
  ],
  [
    'an XMP packet of 3.6 MB in a WebP, one description of 900,000 entity references',
    () =>
      webpFile(undefined, false, {
        xmp: xmpPacket(`<dc:description>${'&lt;'.repeat(900_000)}</dc:description>`),
      }),
  ],
  [
    'an alpha channel claiming 512 MiB of text in a 1024×1536 picture',
    () =>
      rgbaPngWithHiddenText(1024, 1536, hiddenBytes(GZIP_MAGIC, new Uint8Array(8), 0xffffffff), {
        noise: 1,
      }),
  ],
  [
    "a hosted service's graph whose extraMetadata is nested 100,000 deep",
    () =>
      webpFile(
        exifTiff(
          userComment(
            'UNICODE',
            JSON.stringify({
              ...COMFY_API_GRAPH,
              extraMetadata: `${'['.repeat(100_000)}${']'.repeat(100_000)}`,
            }),
          ),
          false,
        ),
      ),
  ],
];
