import { describe, expect, it } from 'vitest';

import type { DeepReadonly } from '../model/deepReadonly';
import type { Prompt } from '../model/records';
import { replaceAt } from '../model/listEdits';
import { StoredPrompts } from './storedPrompts';

const prompt = (id: string, title = id): Prompt => ({ id, title });
const [a, b, c] = [prompt('a'), prompt('b'), prompt('c')];
const a2 = prompt('a', 'A2');
const [b2, c2] = [prompt('b', 'B2'), prompt('c', 'C2')];
const [n1, n2] = [prompt('n1'), prompt('n2')];
const ids = (prompts: readonly DeepReadonly<Prompt>[]) => prompts.map((p) => p.id);

describe('the changes from the stored list', () => {
  it.each([
    ['nothing changed', [a, b, c], [], [], [], []],
    ['one record replaced', [a2, b, c], [], ['a'], [], []],
    ['new prompts at the top', [n1, n2, a, b, c], ['n1', 'n2'], [], [], []],
    ['new prompts at the end', [a, b, c, n1, n2], [], [], ['n1', 'n2'], []],
    ['a prompt taken out of the middle', [a, c], [], [], [], ['b']],
    ['prompts taken out at both ends', [b], [], [], [], ['a', 'c']],
    ['every prompt new', [n1], ['n1'], [], [], ['a', 'b', 'c']],
    ['all of it at once', [n1, a2, c, n2], ['n1'], ['a'], ['n2'], ['b']],
  ])('%s', (_, list, atStart, changed, atEnd, removed) => {
    const changes = new StoredPrompts([a, b, c]).changesTo(list);
    expect(changes && ids(changes.atStart)).toEqual(atStart);
    expect(changes?.changed.map(({ prompt, before }) => [prompt.id, before])).toEqual(
      changed.map((id) => [id, [a, b, c].find((p) => p.id === id)]),
    );
    expect(changes && ids(changes.atEnd)).toEqual(atEnd);
    expect(changes?.removed).toEqual(removed);
  });

  it.each([
    ['stored prompts in another order', [b, a, c]],
    ['a new prompt between stored ones', [a, n1, b, c]],
    ['a stored prompt after one new at the end', [a, b, n1, c]],
    ['a stored prompt twice', [a, b, c, a]],
  ])('cannot say %s', (_, list) => {
    expect(new StoredPrompts([a, b, c]).changesTo(list)).toBeUndefined();
  });

  it('works from what storage holds after each change', () => {
    const stored = new StoredPrompts([a, b, c]);
    const first = [n1, a2, c];
    stored.update(first, stored.changesTo(first)!);
    stored.append([n2]);
    const withoutC = [n1, a2, n2];
    stored.update(withoutC, stored.changesTo(withoutC)!);
    expect(stored.changesTo([n1, a2, n2])).toEqual({
      atStart: [],
      changed: [],
      atEnd: [],
      removed: [],
    });
    expect(stored.changesTo([n1, a2, n2, c])?.atEnd).toEqual([c]);
    stored.replace([n2, n1]);
    expect(stored.changesTo([n2, n1, c])?.atEnd).toEqual([c]);
    expect(stored.changesTo([n1, a2, n2])).toBeUndefined();
  });

  it.each([
    ['the same records replaced', (list: Prompt[]) => replaceAt(replaceAt(list, 2, c2), 0, a2)],
    ['a record put back as stored', (list: Prompt[]) => replaceAt(replaceAt(list, 1, b2), 1, b)],
    ['a record with another id in its place', (list: Prompt[]) => replaceAt(list, 1, n1)],
  ])('says the same of a list that names its replaced places: %s', (_, change) => {
    const stored = [a, b, c];
    const hinted = change(stored);
    expect(new StoredPrompts(stored).changesTo(hinted)).toEqual(
      new StoredPrompts(stored).changesTo([...hinted]),
    );
  });
});
