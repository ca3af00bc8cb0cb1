import { describe, expect, it } from 'vitest';

import { historyKey, keyRoute, pictureKey } from './keyRoute';
import { PICTURE_KINDS } from './records';

describe('keyRoute', () => {
  it.each([
    ['qb-img-start:a:b', { type: 'picture', kind: 'startFrame', promptId: 'a:b' }],
    ['qb-img:', { type: 'picture', kind: 'image', promptId: '' }],
    ['qb-img:-start:x', { type: 'picture', kind: 'image', promptId: '-start:x' }],
    ['qb-img-end:e', { type: 'picture', kind: 'endFrame', promptId: 'e' }],
    ['qb-img-ref::', { type: 'picture', kind: 'referenceImage', promptId: ':' }],
    ['qb-imgx:a', { type: 'none' }],
    ['qb-img', { type: 'none' }],
    ['qb-history:', { type: 'history', promptId: '' }],
    ['qb-history:p:1', { type: 'history', promptId: 'p:1' }],
    ['qb-history', { type: 'none' }],
    ['qb-prompts-meta', { type: 'list', member: 'prompts' }],
    ['qb-styles', { type: 'list', member: 'stylePresets' }],
    ['qb-last-backup', { type: 'preference', name: 'lastBackup' }],
    ['qb-sort ', { type: 'none' }],
  ])('routes %j', (key, route) => {
    expect(keyRoute(key)).toEqual(route);
  });

  it('builds keys that route back to the same prompt and kind', () => {
    for (const id of ['', 'a', 'a:b', '-start:x']) {
      for (const kind of PICTURE_KINDS) {
        expect(keyRoute(pictureKey(kind, id))).toEqual({ type: 'picture', kind, promptId: id });
      }
      expect(keyRoute(historyKey(id))).toEqual({ type: 'history', promptId: id });
    }
  });
});
