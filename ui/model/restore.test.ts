import { describe, expect, it } from 'vitest';

import {
  restoreFolder,
  restoreHistoryEntry,
  restoreList,
  restorePrompt,
  restoreStylePreset,
  restoreTemplate,
} from './restore';

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';

describe('restorePrompt', () => {
  it.each([
    ['a list of tags', { tags: ['cat', ' night', 3, null] }, { tags: 'cat,  night, 3' }],
    ['a number of tags', { tags: 5 }, { tags: '5' }],
    ['a number title', { title: 42, promptText: true }, { title: '42', promptText: 'true' }],
    ['an object title', { title: { a: 1 } }, {}],
    ['a text rating', { rating: '4' }, { rating: 4 }],
    ['a rating out of range', { rating: 9 }, { rating: 5 }],
    ['a half rating', { rating: 3.5 }, { rating: 3.5 }],
    ['an unreadable rating', { rating: 'good' }, {}],
    ['flags as text', { favorite: 'true', pinned: 0 }, { favorite: true, pinned: false }],
    ['a flag of another kind', { favorite: 'yes' }, {}],
    ['a single camera motion', { cameraMotion: 'Zoom In' }, { cameraMotion: ['Zoom In'] }],
    [
      'mixed camera motions',
      { cameraMotion: ['Static', 4, {}] },
      { cameraMotion: ['Static', '4'] },
    ],
    ['settings as text', { duration: '5', fps: 'x', seed: null }, { duration: 5, seed: null }],
    ['a picture that is not a data URL', { image: 'hello', startFrame: 7 }, {}],
    ['a data URL that is not base64', { image: 'data:,hello' }, {}],
    ['a picture', { image: PICTURE, endFrame: null }, { image: PICTURE, endFrame: null }],
    [
      'a number folder and group',
      { folder: 3, variationGroup: 9 },
      { folder: '3', variationGroup: '9' },
    ],
  ])('turns %s into its nearest valid value', (_, fields, expected) => {
    expect(restorePrompt({ id: 'p', ...fields })).toEqual({ id: 'p', ...expected });
  });

  it('keeps unknown fields and gives a record that needs nothing back unchanged', () => {
    const record = { id: 'p', title: 'Cat', extra: { nested: [1] }, type: 'video' };
    expect(restorePrompt(record)).toBe(record);
    const restored = restorePrompt({ ...record, tags: ['a'] });
    expect(restored).toEqual({ ...record, tags: 'a' });
  });

  it.each([
    ['nothing', undefined],
    ['a text', 'prompt'],
    ['a list', [{ id: 'p' }]],
    ['no id', { title: 'Cat' }],
    ['an empty id', { id: '' }],
    ['an object id', { id: { x: 1 } }],
  ])('refuses %s', (_, value) => {
    expect(restorePrompt(value)).toBeUndefined();
  });

  it('takes a number id as its text', () => {
    expect(restorePrompt({ id: 12, title: 'Cat' })).toEqual({ id: '12', title: 'Cat' });
  });
});

describe('the other records', () => {
  it('gives folders, templates and presets their texts', () => {
    expect(restoreFolder({ id: 'f', color: 5, system: 'true' })).toEqual({
      id: 'f',
      name: '',
      color: '5',
      system: true,
    });
    expect(
      restoreTemplate({
        id: 't',
        name: 'T',
        template: '{a}',
        variables: { a: { defaultValue: 1, options: 'x' }, b: 'junk' },
      }),
    ).toEqual({
      id: 't',
      name: 'T',
      template: '{a}',
      variables: { a: { defaultValue: '1', options: ['x'] } },
    });
    expect(restoreTemplate({ id: 't', variables: [] })).toEqual({
      id: 't',
      name: '',
      template: '',
    });
    expect(restoreStylePreset({ id: 's', name: 'S', styleText: ['a'], notes: null })).toEqual({
      id: 's',
      name: 'S',
      styleText: '',
    });
    expect(restoreHistoryEntry({ id: 'p', savedAt: 1, tags: ['a'] })).toEqual({
      id: 'p',
      savedAt: '1',
      tags: 'a',
    });
  });

  it('keeps the restorable elements of a list in order', () => {
    expect(restoreList([{ id: 'a' }, 'x', null, { id: 'b', title: 2 }], restorePrompt)).toEqual([
      { id: 'a' },
      { id: 'b', title: '2' },
    ]);
    expect(restoreList({ id: 'a' }, restorePrompt)).toEqual([]);
  });
});
