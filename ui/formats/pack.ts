// Prompt packs: a chosen set of prompts without pictures, for handing to someone else. The
// format name is the one earlier versions wrote, so packs move between versions both ways.
import type { DeepReadonly } from '../model/deepReadonly';
import { promptMetadata, timestamp, type Prompt, type PromptMetadata } from '../model/records';

interface Pack {
  version: 1;
  format: 'quillbin-pack';
  exportedAt: string;
  count: number;
  prompts: DeepReadonly<PromptMetadata>[];
}

/** The pack file's text, laid out like a backup. */
export function buildPack(
  prompts: readonly DeepReadonly<Prompt>[],
  now: () => number = Date.now,
): string {
  const pack: Pack = {
    version: 1,
    format: 'quillbin-pack',
    exportedAt: timestamp(now),
    count: prompts.length,
    prompts: prompts.map(promptMetadata),
  };
  return JSON.stringify(pack, null, 2);
}
