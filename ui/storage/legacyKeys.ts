// The keys of the browser's store, as the first, browser-only version of the app named them.
// They stay inside the browser's storage and the one-time take-over of that store.
import type { PictureKind } from '../model/records';

export const PROMPTS_KEY = 'qb-prompts-meta';
export const FOLDERS_KEY = 'qb-folders';
export const TEMPLATES_KEY = 'qb-templates';
export const STYLES_KEY = 'qb-styles';
export const SORT_KEY = 'qb-sort';
export const LAST_BACKUP_KEY = 'qb-last-backup';

/** The key prefix of each picture kind; the prompt id follows after a colon. */
const PICTURE_KEY_PREFIXES: Readonly<Record<PictureKind, string>> = {
  image: 'qb-img',
  startFrame: 'qb-img-start',
  endFrame: 'qb-img-end',
  referenceImage: 'qb-img-ref',
};

export function pictureKey(kind: PictureKind, promptId: string): string {
  return `${PICTURE_KEY_PREFIXES[kind]}:${promptId}`;
}

/** What every history key starts with; the prompt id follows. */
export const HISTORY_KEY_PREFIX = 'qb-history:';

export function historyKey(promptId: string): string {
  return HISTORY_KEY_PREFIX + promptId;
}
