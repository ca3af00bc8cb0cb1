// The whole-library backup: what the manual export and the daily backup both write.
import type { DeepReadonly } from '../model/deepReadonly';
import {
  timestamp,
  type Folder,
  type Prompt,
  type SortOrder,
  type StylePreset,
  type Template,
} from '../model/records';

export const BACKUP_MEDIA_TYPE = 'application/json';

export interface BackupInput {
  prompts: readonly DeepReadonly<Prompt>[];
  folders: readonly DeepReadonly<Folder>[];
  templates: readonly DeepReadonly<Template>[];
  stylePresets: readonly DeepReadonly<StylePreset>[];
  sortBy: SortOrder;
}

export interface Backup {
  version: 2;
  exportedAt: string;
  prompts: DeepReadonly<Prompt>[];
  folders: DeepReadonly<Folder>[];
  templates: DeepReadonly<Template>[];
  stylePresets: DeepReadonly<StylePreset>[];
  sortBy: SortOrder;
}

/**
 * The backup object. Members are created in the order they are written. Prompts go in whole,
 * pictures included; system folders are left out since every library recreates them.
 */
export function buildBackup(input: BackupInput, now: () => number = Date.now): Backup {
  return {
    version: 2,
    exportedAt: timestamp(now),
    prompts: [...input.prompts],
    folders: input.folders.filter((folder) => folder.system !== true),
    templates: [...input.templates],
    stylePresets: [...input.stylePresets],
    sortBy: input.sortBy,
  };
}

/** The backup as file text: two-space indent, LF line ends, no final newline. */
export function backupText(backup: Backup): string {
  return JSON.stringify(backup, null, 2);
}
