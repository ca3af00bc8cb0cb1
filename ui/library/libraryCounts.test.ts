import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import { LibraryCounts } from './libraryCounts';

const a: Prompt = { id: 'a', tags: 'sea', folder: 'f1', variationGroup: 'g' };
const b: Prompt = { id: 'b', tags: 'sky', folder: 'f2' };

describe('counts kept from each change', () => {
  it.each([
    ['a prompt added at the top puts its new tags first', [{ id: 'c', tags: 'dusk' }, a, b]],
    ['prompts added at the end put theirs last', [a, b, { id: 'c', tags: 'dusk, sea' }]],
    ['a starred prompt', [{ ...a, favorite: true }, b]],
    [
      'a prompt moved to another folder and group',
      [a, { ...b, folder: 'f1', variationGroup: 'g' }],
    ],
    ['tags edited in the middle', [a, { ...b, tags: 'sea, sea' }, { id: 'c', tags: 'sky' }]],
    ['a prompt taken out', [b]],
    ['a prompt filed under the folder id all', [{ ...a, folder: 'all' }, b]],
  ])('%s, as counting from scratch gives', (_, after) => {
    const counts = new LibraryCounts([a, b]);
    counts.of([a, b]);
    expect(counts.of(after)).toEqual(new LibraryCounts(after).of(after));
  });

  it('gives a prompt added at the top first place among equal tags', () => {
    const after = [{ id: 'c', tags: 'dusk' }, a, b];
    expect(new LibraryCounts([a, b]).of(after).tagCounts).toEqual([
      ['dusk', 1],
      ['sea', 1],
      ['sky', 1],
    ]);
  });

  it('keeps a count that did not change as the same object', () => {
    const counts = new LibraryCounts([a, b]);
    const before = counts.of([a, b]);
    const after = counts.of([{ ...a, rating: 5 }, b]);
    expect(after.tagCounts).toBe(before.tagCounts);
    expect(after.folderCounts).toBe(before.folderCounts);
    expect(after.variationSizes).toBe(before.variationSizes);
    expect(counts.of([{ ...a, favorite: true }, b]).folderCounts.get('favorites')).toBe(1);
  });
});
