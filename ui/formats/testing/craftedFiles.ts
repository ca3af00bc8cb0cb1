// Crafted picture files whose generation data once held the window for seconds when dropped on
// it, and files past each bound on what the readers read: the cases of the readers' benchmarks,
// in Node (generationData.bench.ts) and in the window's own engine (bench/reader_bench.mjs).

import { exifTiff, pngFile, tEXt, userComment, webpFile } from './imageFiles';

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
];
