import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import type { ThemeChoice } from '../model/theme';
import { ESCAPE_ORDER, type Closable } from './dialogs';
import type { KeyPress } from './keys';
import { fixture, started } from './testing/controllerFixture';

const press = (key: string, focusedTag: string | null = null, ctrlKey = false): KeyPress => ({
  key,
  ctrlKey,
  metaKey: false,
  focusedTag,
});

const prompts: Prompt[] = [
  { id: 'a', title: 'Black cat', tags: 'cat, night', folder: 'animals', createdAt: '1' },
  { id: 'b', title: 'Dog', tags: 'Cat', folder: 'animals', createdAt: '2', variationGroup: 'g' },
  { id: 'c', title: 'Clip', type: 'video', tags: 'night', createdAt: '3', variationGroup: 'g' },
];

describe('view state', () => {
  it('filters the grid without touching the counts beside it', async () => {
    const { controller } = await started({ 'qb-prompts-meta': prompts });
    const ids = () => controller.derived().visiblePrompts.map((prompt) => prompt.id);
    const counts = controller.derived().folderCounts;
    expect(ids()).toEqual(['c', 'b', 'a']);

    controller.setSearchText('CAT');
    expect(ids()).toEqual(['b', 'a']);
    controller.clearSearch();
    controller.toggleTag('night');
    controller.toggleTag('cat');
    expect(ids()).toEqual(['c', 'a']);
    controller.setTagMode('and');
    expect(ids()).toEqual(['a']);
    controller.clearTags();
    expect(controller.getState().tagMode).toBe('or');
    expect(controller.getState().activeTags.size).toBe(0);

    controller.setActiveFolder('animals');
    controller.showVariationGroup('g');
    expect(ids()).toEqual(['b']);
    controller.close('variationGroup');
    controller.setTypeFilter('video');
    controller.setActiveFolder('all');
    expect(ids()).toEqual(['c']);

    expect(controller.derived().folderCounts).toBe(counts);
    expect(counts.get('animals')).toBe(2);
    expect(controller.derived().variationSizes.get('g')).toBe(2);
    expect(controller.derived().tagCounts).toEqual([
      ['night', 2],
      ['cat', 1],
      ['Cat', 1],
    ]);
  });

  it('stores the sort order at once, without a toast, for the next start', async () => {
    const { controller, storage } = await started({ 'qb-prompts-meta': prompts });
    controller.setSortOrder('alpha');
    expect(controller.derived().visiblePrompts.map((prompt) => prompt.title)).toEqual([
      'Black cat',
      'Clip',
      'Dog',
    ]);
    expect(storage.calls).toEqual(['save qb-sort']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(storage.get('qb-sort')).toBe('alpha');
    expect(controller.getState().toast).toBeNull();

    const next = fixture(Object.fromEntries(storage.values));
    await next.controller.start();
    expect(next.controller.getState().sortBy).toBe('alpha');
  });

  it('shows a theme at once, tells the window and stores it for the next start', async () => {
    const told: ThemeChoice[] = [];
    const showWindowTheme = async (choice: ThemeChoice) => {
      told.push(choice);
    };
    const { controller, storage } = await started({}, { showWindowTheme });
    expect(controller.getState().theme).toBe('system');
    controller.setTheme('dark');
    expect(controller.getState().theme).toBe('dark');
    expect(told).toEqual(['dark']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(storage.get('lumicrate-theme')).toBe('dark');
    expect(controller.getState().toast).toBeNull();

    const next = fixture(Object.fromEntries(storage.values));
    await next.controller.start();
    expect(next.controller.getState().theme).toBe('dark');
  });

  it('starts in System for a stored theme it does not know', async () => {
    for (const stored of ['Dark', 'sepia', 1, null, ['dark']]) {
      const { controller } = await started({ 'lumicrate-theme': stored });
      expect(controller.getState().theme, JSON.stringify(stored)).toBe('system');
    }
  });

  it('says so when the window or storage refuses the theme, and keeps it on screen', async () => {
    const window = { refuses: true };
    const showWindowTheme = () =>
      window.refuses ? Promise.reject(new Error('no window')) : Promise.resolve();
    const { controller, storage } = await started({}, { showWindowTheme });
    const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

    controller.setTheme('light');
    await settled();
    expect(controller.getState().theme).toBe('light');
    expect(storage.get('lumicrate-theme')).toBe('light');
    expect(controller.getState().toast).toMatchObject({
      message: "Couldn't change the window's theme: no window",
      tone: 'failure',
    });

    window.refuses = false;
    storage.failWith = (call) => (call === 'save lumicrate-theme' ? 'disk full' : undefined);
    controller.setTheme('dark');
    await settled();
    expect(controller.getState().theme).toBe('dark');
    expect(storage.get('lumicrate-theme')).toBe('light');
    expect(controller.getState().toast).toMatchObject({
      message: "Couldn't save the theme: disk full",
      tone: 'failure',
    });
  });

  it('collapses and expands the sidebar', async () => {
    const { controller } = await started();
    controller.toggleSidebar();
    expect(controller.getState().sidebarCollapsed).toBe(true);
    controller.toggleSidebar();
    expect(controller.getState().sidebarCollapsed).toBe(false);
  });
});

/** Opens every dialog and mode Escape knows. */
async function everythingOpen() {
  const fix = await started({ 'qb-prompts-meta': prompts });
  const { controller } = fix;
  controller.editPrompt(prompts[0]!);
  controller.openFolderEditor();
  controller.openTemplatesManager();
  controller.useTemplate({ id: 't', name: 'T', template: '' });
  controller.openTemplatesManager();
  controller.openStylePresetsManager();
  await controller.openHistory('a');
  controller.openStatistics();
  controller.openHelp();
  controller.openTagsManager();
  controller.toggleSelectionMode();
  controller.toggleSelected('a');
  controller.showQrCode();
  controller.toggleSelectionMode();
  controller.toggleSelected('a');
  controller.openBulkTags('remove');
  controller.openShareCodeImport();
  controller.showVariationGroup('g');
  controller.askToDeletePrompt('a');
  controller.askToRemoveTag('sea');
  return fix;
}

describe('keys', () => {
  it('closes one thing per Escape, the top layer first, then nothing', async () => {
    const { controller } = await everythingOpen();
    const closed: Closable[] = [];
    for (let round = 0; round < ESCAPE_ORDER.length; round++) {
      const open = ESCAPE_ORDER.filter((target) => controller.isOpen(target));
      const effect = controller.pressKey(press('Escape', 'INPUT'));
      if (effect.type === 'close') closed.push(effect.target);
      expect(ESCAPE_ORDER.filter((target) => controller.isOpen(target))).toEqual(open.slice(1));
    }
    expect(closed).toEqual([...ESCAPE_ORDER]);
    expect(controller.pressKey(press('Escape'))).toEqual({ type: 'none' });
  });

  it('leaves selection mode with an empty selection', async () => {
    const { controller } = await started({ 'qb-prompts-meta': prompts });
    controller.toggleSelectionMode();
    controller.toggleSelected('a');
    controller.newPrompt();
    controller.pressKey(press('Escape'));
    expect(controller.getState().selectionMode).toBe(true);
    controller.pressKey(press('Escape'));
    expect(controller.getState().selectionMode).toBe(false);
    expect(controller.getState().selectedIds.size).toBe(0);
  });

  it.each([
    ['n on a button', press('n', 'BUTTON'), true],
    ['n with nothing focused', press('n'), true],
    ['n in the search box', press('n', 'INPUT'), false],
    ['Ctrl+N', press('n', null, true), false],
    ['Shift+N', press('N'), false],
  ])('opens a new prompt for %s: %s', async (_, key, opens) => {
    const { controller } = await started();
    controller.pressKey(key);
    expect(controller.getState().editorTarget).toEqual(opens ? {} : null);
  });
});

describe('toasts', () => {
  it('shows only the latest message, and the timer of an older one does not remove it', async () => {
    const { controller } = await started({ 'qb-prompts-meta': prompts });
    await controller.togglePin('a');
    const first = controller.getState().toast;
    await controller.togglePin('a');
    const second = controller.getState().toast;
    expect(second?.message).toBe('Unpinned');
    expect(second?.serial).not.toBe(first?.serial);

    controller.dismissToast(first!.serial);
    expect(controller.getState().toast).toBe(second);
    controller.dismissToast(second!.serial);
    expect(controller.getState().toast).toBeNull();
  });

  it('tells subscribers of every change until they leave', async () => {
    const { controller } = await started();
    let calls = 0;
    const unsubscribe = controller.subscribe(() => calls++);
    controller.showToast('one');
    unsubscribe();
    controller.showToast('two');
    expect(calls).toBe(1);
  });
});
