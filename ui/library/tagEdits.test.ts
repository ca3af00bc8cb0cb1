import { describe, expect, it } from 'vitest';

import {
  completedTags,
  listedTags,
  renamedTags,
  tagNameProblem,
  tagPromptCounts,
  tagSuggestions,
  withoutTags,
  withTags,
} from './tagEdits';

describe('a tag renamed on one prompt', () => {
  it.each([
    // tags, from, to, result
    ['cat, dog', 'cat', 'Cat', 'Cat, dog'],
    ['cat,dog ,  bird', 'dog', 'hound', 'cat, hound, bird'],
    ['golden hour, mist', 'golden hour', 'golden light', 'golden light, mist'],
    ['cats, cat', 'cat', 'kitten', 'cats, kitten'],
    ['category', 'cat', 'kitten', undefined],
    ['Cat', 'cat', 'kitten', undefined],
    ['cat, dog, cat', 'cat', 'kitten', 'kitten, dog'],
    ['watercolour, watercolor', 'watercolour', 'watercolor', 'watercolor'],
    ['watercolor, paper, watercolour', 'watercolour', 'watercolor', 'watercolor, paper'],
    [undefined, 'cat', 'kitten', undefined],
  ] as const)('%j: %j → %j gives %j', (tags, from, to, result) => {
    expect(renamedTags(tags, from, to)).toBe(result);
  });
});

describe('tags added and removed on one prompt', () => {
  it.each([
    ['cat, dog', ['dog'], 'cat'],
    ['cat, dog, cat', ['cat'], 'dog'],
    ['cat, dog', ['Dog'], undefined],
    ['cat, dog', ['cat', 'dog'], ''],
    [undefined, ['cat'], undefined],
  ] as const)('%j without %j gives %j', (tags, removed, result) => {
    expect(withoutTags(tags, new Set(removed))).toBe(result);
  });

  it.each([
    ['cat', ['dog'], 'cat, dog'],
    ['cat', ['cat', 'Cat'], 'cat, Cat'],
    [undefined, ['dog', 'dog'], 'dog'],
    ['cat, dog', ['dog'], undefined],
  ] as const)('%j with %j gives %j', (tags, added, result) => {
    expect(withTags(tags, added)).toBe(result);
  });
});

describe('a new tag name', () => {
  it.each([
    ['  Cat ', null],
    ['', 'A tag needs a name'],
    ['   ', 'A tag needs a name'],
    ['cat, dog', "A tag can't contain a comma"],
  ])('%j: %j', (name, problem) => {
    expect(tagNameProblem(name)).toBe(problem);
  });
});

describe('the tags a field offers', () => {
  const counts: [string, number][] = [
    ['portrait', 40],
    ['Portra 400', 12],
    ['cat', 9],
    ['port', 3],
    ['Cat', 2],
  ];

  it.each([
    ['por', ['portrait', 'Portra 400', 'port']],
    ['cat, POR', ['portrait', 'Portra 400', 'port']],
    ['portrait, por', ['Portra 400', 'port']],
    ['ca', ['cat', 'Cat']],
    ['cat,  c', ['Cat']],
    ['', []],
    ['cat, ', []],
    ['zebra', []],
  ])('for %j: %j', (text, offered) => {
    expect(tagSuggestions(text, counts)).toEqual(offered);
  });

  it('offers at most the given number', () => {
    expect(tagSuggestions('p', counts, 2)).toEqual(['portrait', 'Portra 400']);
  });

  it.each([
    ['por', 'portrait', 'portrait, '],
    ['cat,po', 'portrait', 'cat, portrait, '],
    ['cat, dog,   po', 'port', 'cat, dog, port, '],
  ])('completes %j with %j to %j', (text, tag, completed) => {
    expect(completedTags(text, tag)).toBe(completed);
  });
});

describe('the tags manager list', () => {
  const compare = new Intl.Collator('en').compare;
  const counts: [string, number][] = [
    ['b', 2],
    ['A', 5],
    ['c', 2],
    ['ab', 1],
  ];

  it.each([
    ['count', '', ['A', 'b', 'c', 'ab']],
    ['name', '', ['A', 'ab', 'b', 'c']],
    ['name', ' a', ['A', 'ab']],
    ['count', 'B', ['b', 'ab']],
  ] as const)('by %s, filtered by %j: %j', (order, filter, names) => {
    expect(listedTags(counts, order, filter, compare).map(([tag]) => tag)).toEqual(names);
  });

  it('counts each prompt once per tag', () => {
    const counts = tagPromptCounts([
      { tags: 'cat, dog, cat' },
      { tags: 'cat' },
      {},
      { tags: 'Cat, dog' },
    ]);
    expect([...counts]).toEqual([
      ['cat', 2],
      ['dog', 2],
      ['Cat', 1],
    ]);
  });
});
