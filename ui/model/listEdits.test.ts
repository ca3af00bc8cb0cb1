import { describe, expect, it } from 'vitest';

import { placeOfId, replaceAt, replaceById, replacedPlaces } from './listEdits';

const list = ['a', 'b', 'c', 'd'];

describe('the places a change replaced', () => {
  it('follows replacements back to the list they started from, each place once', () => {
    const once = replaceAt(list, 1, 'B');
    const twice = replaceAt(once, 3, 'D');
    const again = replaceAt(twice, 1, 'b2');
    expect(replacedPlaces(list, once)).toEqual([1]);
    expect(replacedPlaces(list, again)?.sort()).toEqual([1, 3]);
    expect(replacedPlaces(once, again)?.sort()).toEqual([1, 3]);
    expect(replacedPlaces(list, list)).toEqual([]);
  });

  it('changes the records of the ids asked for and names only those it changed', () => {
    const records = ['a', 'b', 'c', 'd'].map((id) => ({ id, title: id }));
    const changed = replaceById(records, new Set(['b', 'c', 'missing']), (record) =>
      record.id === 'c' ? { ...record, title: 'C' } : record,
    );
    expect(changed.map((record) => record.title)).toEqual(['a', 'b', 'C', 'd']);
    expect(replacedPlaces(records, changed)).toEqual([2]);
  });

  it.each([
    ['an array made another way', () => [...list]],
    ['a later array than the one asked for, the other way round', () => list],
    ['a change between that said nothing', () => replaceAt([...replaceAt(list, 0, 'A')], 1, 'B')],
    [
      'a chain too long to follow',
      () => Array.from({ length: 20 }).reduce<string[]>((at) => replaceAt(at, 0, 'x'), list),
    ],
  ])('knows nothing of %s', (_, make) => {
    const after = make();
    const before = after === list ? replaceAt(list, 0, 'A') : list;
    expect(replacedPlaces(before, after)).toBeUndefined();
  });
});

describe('the place of a record by its id', () => {
  it('follows replacements, whether they keep the ids or change one', () => {
    const records: { id: string; title?: string }[] = ['a', 'b', 'c'].map((id) => ({ id }));
    const kept = replaceAt(records, 1, { id: 'b', title: 'B' });
    const renamed = replaceAt(kept, 2, { id: 'z' });
    const lists = [records, kept, renamed, [{ id: 'q' }, ...renamed]];
    for (const list of lists) {
      for (const id of ['a', 'b', 'c', 'z', 'q', 'missing']) {
        expect(placeOfId(list, id), `${id} in ${list.map((r) => r.id).join()}`).toBe(
          list.findIndex((record) => record.id === id),
        );
      }
    }
  });
});
