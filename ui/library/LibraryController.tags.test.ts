import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import { started } from './testing/controllerFixture';

const prompt = (id: string, tags: string | undefined, folder = ''): Prompt => ({
  id,
  type: 'image',
  title: id,
  createdAt: '2026-01-01T00:00:00.000Z',
  ...(tags === undefined ? {} : { tags }),
  folder,
});

const LIBRARY = [
  prompt('a', 'cat, watercolour', 'art'),
  prompt('b', 'Cat, watercolor'),
  prompt('c', 'watercolour, watercolor, paper', 'food'),
  prompt('d', 'cats'),
  prompt('e', undefined),
];

async function library() {
  const fix = await started({ 'qb-prompts-meta': LIBRARY });
  fix.storage.calls.length = 0;
  return fix;
}

const storedTags = (fix: Awaited<ReturnType<typeof library>>) =>
  Object.fromEntries(
    (fix.storage.get('qb-prompts-meta') as Prompt[]).map((stored) => [stored.id, stored.tags]),
  );

describe('tags across the library', () => {
  it('renames a tag on every prompt in one write, case alone making a new name', async () => {
    const fix = await library();
    expect(await fix.controller.renameTag('cat', ' Kitty ')).toBe(true);
    expect(storedTags(fix)).toMatchObject({
      a: 'Kitty, watercolour',
      b: 'Cat, watercolor',
      d: 'cats',
    });
    expect(fix.storage.calls).toEqual(['save qb-prompts-meta']);
    expect(fix.controller.getState().toast?.message).toBe('Renamed tag "cat" to "Kitty": 1 prompt');

    expect(await fix.controller.renameTag('Kitty', 'kitty')).toBe(true);
    expect(storedTags(fix).a).toBe('kitty, watercolour');
    expect(fix.controller.getState().pendingTagChange).toBeNull();
  });

  it('merges onto an existing tag after a question that counts the prompts, keeping it once', async () => {
    const fix = await library();
    expect(await fix.controller.renameTag('watercolour', 'watercolor')).toBe(true);
    expect(fix.storage.calls).toEqual([]);
    expect(fix.controller.getState().pendingTagChange).toEqual({
      kind: 'merge',
      from: 'watercolour',
      to: 'watercolor',
      prompts: 2,
    });
    expect(await fix.controller.confirmTagChange()).toBe(true);
    expect(storedTags(fix)).toMatchObject({
      a: 'cat, watercolor',
      b: 'Cat, watercolor',
      c: 'watercolor, paper',
    });
    expect(fix.storage.calls).toEqual(['save qb-prompts-meta']);
    expect(fix.controller.getState().toast?.message).toBe(
      'Merged "watercolour" into "watercolor": 2 prompts',
    );
    expect(fix.controller.getState().pendingTagChange).toBeNull();
  });

  it('removes a tag from every prompt after a question, and cancelling changes nothing', async () => {
    const fix = await library();
    fix.controller.askToRemoveTag('watercolor');
    expect(fix.controller.getState().pendingTagChange).toEqual({
      kind: 'remove',
      tag: 'watercolor',
      prompts: 2,
    });
    fix.controller.cancelTagChange();
    expect(fix.storage.calls).toEqual([]);

    fix.controller.askToRemoveTag('watercolor');
    expect(await fix.controller.confirmTagChange()).toBe(true);
    expect(storedTags(fix)).toMatchObject({ b: 'Cat', c: 'watercolour, paper' });
    expect(fix.controller.getState().toast?.message).toBe(
      'Removed tag "watercolor" from 2 prompts',
    );
  });

  it('keeps the active tag filter on a renamed tag and drops a removed one', async () => {
    const fix = await library();
    fix.controller.toggleTag('cat');
    fix.controller.toggleTag('paper');
    await fix.controller.renameTag('cat', 'kitten');
    expect([...fix.controller.getState().activeTags].sort()).toEqual(['kitten', 'paper']);
    expect(
      fix.controller
        .derived()
        .visiblePrompts.map((shown) => shown.id)
        .sort(),
    ).toEqual(['a', 'c']);
    fix.controller.askToRemoveTag('paper');
    await fix.controller.confirmTagChange();
    expect([...fix.controller.getState().activeTags]).toEqual(['kitten']);
  });

  it('adds no history entry, and refuses names that cannot be tags', async () => {
    const fix = await library();
    for (const name of ['', '  ', 'a, b', 'cat']) {
      expect(await fix.controller.renameTag('cat', name)).toBe(false);
    }
    await fix.controller.renameTag('cat', 'kitten');
    expect(fix.storage.calls.filter((call) => call.includes('history'))).toEqual([]);
  });

  it('leaves the library and the question as they were when the write fails', async () => {
    const fix = await library();
    await fix.controller.renameTag('watercolour', 'watercolor');
    fix.storage.failWith = () => 'disk full';
    expect(await fix.controller.confirmTagChange()).toBe(false);
    expect(fix.controller.getState().toast?.message).toBe("Couldn't merge the tags: disk full");
    expect(fix.controller.getState().pendingTagChange?.kind).toBe('merge');
    expect(storedTags(fix).a).toBe('cat, watercolour');
  });
});

describe('tags of the selected prompts', () => {
  async function selecting(...ids: string[]) {
    const fix = await library();
    fix.controller.toggleSelectionMode();
    for (const id of ids) fix.controller.toggleSelected(id);
    return fix;
  }

  it('adds tags to a selection that spans folders, counting the prompts that changed', async () => {
    const fix = await selecting('a', 'b', 'c');
    fix.controller.openBulkTags('add');
    expect(fix.controller.getState().bulkTags).toBe('add');
    expect(await fix.controller.changeSelectedTags('add', 'paper, , sketch')).toBe(true);
    expect(storedTags(fix)).toMatchObject({
      a: 'cat, watercolour, paper, sketch',
      b: 'Cat, watercolor, paper, sketch',
      c: 'watercolour, watercolor, paper, sketch',
      d: 'cats',
    });
    expect(fix.storage.calls).toEqual(['save qb-prompts-meta']);
    const state = fix.controller.getState();
    expect(state.toast?.message).toBe('Added 2 tags to 3 prompts');
    expect([state.bulkTags, state.selectionMode]).toEqual([null, false]);
  });

  it('removes tags from the selected prompts only', async () => {
    const fix = await selecting('a', 'b');
    expect(await fix.controller.changeSelectedTags('remove', 'watercolour')).toBe(true);
    expect(storedTags(fix)).toMatchObject({ a: 'cat', c: 'watercolour, watercolor, paper' });
    expect(fix.controller.getState().toast?.message).toBe(
      'Removed tag "watercolour" from 1 prompt',
    );
  });

  it('does nothing without a tag or a selection', async () => {
    const fix = await selecting();
    fix.controller.openBulkTags('add');
    expect(fix.controller.getState().bulkTags).toBeNull();
    expect(await fix.controller.changeSelectedTags('add', 'paper')).toBe(false);
    fix.controller.toggleSelected('a');
    expect(await fix.controller.changeSelectedTags('add', ' , ')).toBe(false);
    expect(fix.storage.calls).toEqual([]);
  });
});
