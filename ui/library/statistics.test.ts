import { describe, expect, it } from 'vitest';

import type { Folder, Prompt } from '../model/records';
import { libraryStatistics } from './statistics';

const NOW = Date.parse('2026-06-15T12:00:00.000Z');
const DAY = 86_400_000;
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const prompt = (fields: Partial<Prompt>, n = 0): Prompt => ({ id: `p${n}`, ...fields });
const many = (list: Partial<Prompt>[]) => list.map((fields, n) => prompt(fields, n));

describe('library statistics', () => {
  it('shows dashes and no bars for an empty library', () => {
    expect(libraryStatistics([], [], NOW)).toEqual({
      total: 0,
      favorites: 0,
      favoritesShare: '—',
      averageRating: '—',
      ratedText: '0 rated',
      withImage: 0,
      withImageShare: '—',
      thisWeek: 0,
      thisMonth: 0,
      pinned: 0,
      byPlatform: [],
      byFolder: [],
      topTags: [],
    });
  });

  it('counts favourites, pictures and pins, with shares rounded to whole percent', () => {
    const stats = libraryStatistics(
      many([
        { favorite: true, image: 'data:image/png;base64,AA==', pinned: true },
        { favorite: true, type: 'video', startFrame: 'data:image/png;base64,AA==' },
        { favorite: true, image: '' },
        { image: '/pictures?id=p&kind=image&missing=1' },
        {},
        {},
        {},
        { pinned: false },
      ]),
      [],
      NOW,
    );
    expect(stats).toMatchObject({
      total: 8,
      favorites: 3,
      favoritesShare: '38% of library',
      withImage: 1,
      withImageShare: '13% of library',
      pinned: 1,
    });
  });

  it.each([
    [[5, 4, 0], '4.5', '2 rated'],
    [[4], '4.0', '1 rated'],
    [[3, 4, 4], '3.7', '3 rated'],
    [[0, undefined], '—', '0 rated'],
  ])('averages the ratings %j over the rated prompts only', (ratings, average, ratedText) => {
    const stats = libraryStatistics(many(ratings.map((rating) => ({ rating }))), [], NOW);
    expect([stats.averageRating, stats.ratedText]).toEqual([average, ratedText]);
  });

  it.each([
    ['exactly seven days ago', ago(7 * DAY), 0, 1],
    ['a second less than seven days ago', ago(7 * DAY - 1000), 1, 1],
    ['exactly thirty days ago', ago(30 * DAY), 0, 0],
    ['twenty-nine days ago', ago(29 * DAY), 0, 1],
    ['without a time', undefined, 0, 0],
    ['with a time that is none', 'yesterday-ish', 0, 0],
  ])('counts a prompt created %s in the rolling windows', (_, createdAt, week, month) => {
    const stats = libraryStatistics([prompt({ createdAt })], [], NOW);
    expect([stats.thisWeek, stats.thisMonth]).toEqual([week, month]);
  });

  it('sorts platform rows by count, ties in order of first occurrence', () => {
    const stats = libraryStatistics(
      many([
        { platform: 'Sora' },
        { platform: '' },
        { platform: 'Midjourney' },
        { platform: 'Midjourney' },
        {},
        { platform: 'Sora' },
        { platform: 'Flux' },
        { platform: 'Midjourney' },
      ]),
      [],
      NOW,
    );
    expect(stats.byPlatform).toEqual([
      { label: 'Midjourney', count: 3, percent: 100 },
      { label: 'Sora', count: 2, percent: 67 },
      { label: 'Unspecified', count: 2, percent: 67 },
      { label: 'Flux', count: 1, percent: 33 },
    ]);
  });

  it('counts folders by name, deleted and system folders as Uncategorized', () => {
    const folders: Folder[] = [
      { id: 'all', name: 'All Prompts', system: true },
      { id: 'f1', name: 'Animals', color: '#f59e0b' },
      { id: 'f2', name: 'Animals', color: '#123456' },
      { id: 'f3', name: 'Uncategorized' },
      { id: 'f4', name: 'Empty', color: '#000000' },
      { id: 'f5', name: 'Plain' },
    ];
    const stats = libraryStatistics(
      many([
        { folder: 'f2' },
        { folder: 'f1' },
        { folder: 'gone' },
        { folder: 'all' },
        { folder: 'f3' },
        {},
        { folder: 'f5' },
      ]),
      folders,
      NOW,
    );
    expect(stats.byFolder).toEqual([
      { label: 'Uncategorized', count: 4, percent: 100 },
      { label: 'Animals', count: 2, percent: 50, color: '#123456' },
      { label: 'Plain', count: 1, percent: 25 },
    ]);
  });

  it('counts trimmed, case-sensitive tags, twice when written twice, and shows the top twelve', () => {
    const thirteen = Array.from({ length: 13 }, (_, n) => `t${n}`).join(', ');
    const stats = libraryStatistics(
      many([{ tags: ' sea , Sea,sea,, ' }, { tags: thirteen }, { tags: 'sea' }]),
      [],
      NOW,
    );
    expect(stats.topTags.slice(0, 3)).toEqual([
      { label: 'sea', count: 3, percent: 100 },
      { label: 'Sea', count: 1, percent: 33 },
      { label: 't0', count: 1, percent: 33 },
    ]);
    expect(stats.topTags).toHaveLength(12);
    expect(stats.topTags.at(-1)?.label).toBe('t9');
  });
});
