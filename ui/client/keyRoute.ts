// Where each storage key lives in the storage service. The keys are the names the first version
// of the app used in IndexedDB; keeping them lets the legacy store and the service share one
// vocabulary, and lets the legacy import read the old database key by key.
import { PICTURE_KINDS, type PictureKind } from './records';

/** The key prefix of each picture kind; the prompt id follows after a colon. */
const PICTURE_KEY_PREFIXES: Readonly<Record<PictureKind, string>> = {
  image: 'qb-img',
  startFrame: 'qb-img-start',
  endFrame: 'qb-img-end',
  referenceImage: 'qb-img-ref',
};

const HISTORY_KEY_PREFIX = 'qb-history:';

type ListMember = 'prompts' | 'folders' | 'templates' | 'stylePresets';
type PreferenceName = 'sortBy' | 'lastBackup';

export type KeyRoute =
  | { readonly type: 'list'; readonly member: ListMember }
  | { readonly type: 'preference'; readonly name: PreferenceName }
  | { readonly type: 'history'; readonly promptId: string }
  | { readonly type: 'picture'; readonly promptId: string; readonly kind: PictureKind }
  | { readonly type: 'none' };

const FIXED_ROUTES: ReadonlyMap<string, KeyRoute> = new Map<string, KeyRoute>([
  ['qb-prompts-meta', { type: 'list', member: 'prompts' }],
  ['qb-folders', { type: 'list', member: 'folders' }],
  ['qb-templates', { type: 'list', member: 'templates' }],
  ['qb-styles', { type: 'list', member: 'stylePresets' }],
  ['qb-sort', { type: 'preference', name: 'sortBy' }],
  ['qb-last-backup', { type: 'preference', name: 'lastBackup' }],
]);

const NO_ROUTE: KeyRoute = { type: 'none' };

/**
 * The route of a storage key. Picture prefixes are tried in PICTURE_KINDS order, each with its
 * colon, so "qb-img:" never swallows "qb-img-start:"; everything after the colon is the prompt
 * id, even when empty or holding further colons.
 */
export function keyRoute(key: string): KeyRoute {
  const fixed = FIXED_ROUTES.get(key);
  if (fixed !== undefined) return fixed;
  for (const kind of PICTURE_KINDS) {
    const prefix = PICTURE_KEY_PREFIXES[kind] + ':';
    if (key.startsWith(prefix)) {
      return { type: 'picture', promptId: key.slice(prefix.length), kind };
    }
  }
  if (key.startsWith(HISTORY_KEY_PREFIX)) {
    return { type: 'history', promptId: key.slice(HISTORY_KEY_PREFIX.length) };
  }
  return NO_ROUTE;
}

export function pictureKey(kind: PictureKind, promptId: string): string {
  return `${PICTURE_KEY_PREFIXES[kind]}:${promptId}`;
}

export function historyKey(promptId: string): string {
  return HISTORY_KEY_PREFIX + promptId;
}
