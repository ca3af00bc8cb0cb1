import { describe, expect, it } from 'vitest';

import { DEFAULT_FOLDERS } from '../model/catalogues';
import type { HistoryEntry, Prompt } from '../model/records';
import { deletionQuestion } from './messages';
import { restoredVersion } from './promptOperations';
import { started, storedIds, START_TIME } from './testing/controllerFixture';

const cat: Prompt = {
  id: 'cat',
  type: 'image',
  title: 'Black cat',
  promptText: 'a black cat',
  folder: 'animals',
  tags: 'cat, night',
  rating: 3,
  favorite: true,
  pinned: true,
  image: 'data:image/png;base64,Y2F0',
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
};
const dog: Prompt = {
  id: 'dog',
  type: 'image',
  title: 'Dog',
  createdAt: '2026-01-02T00:00:00.000Z',
};
const NOW = new Date(START_TIME).toISOString();

const library = () =>
  started({ 'qb-prompts-meta': [cat, dog], 'qb-img:cat': 'data:image/png;base64,Y2F0' });

describe('save prompt', () => {
  it('puts a new prompt in front and closes the editor', async () => {
    const { controller, storage } = await library();
    controller.newPrompt();
    const fresh = { id: 'new', title: 'New', createdAt: NOW, updatedAt: NOW };
    expect(await controller.savePrompt(fresh)).toBe(true);

    const state = controller.getState();
    expect(state.prompts.map((prompt) => prompt.id)).toEqual(['new', 'cat', 'dog']);
    expect(state.editorTarget).toBeNull();
    expect(state.toast?.message).toBe('Prompt added');
    expect(storedIds(storage)).toEqual(['new', 'cat', 'dog']);
    expect(storage.calls.some((call) => call.includes('qb-history:'))).toBe(false);
  });

  it('replaces an updated prompt in its place and keeps the replaced version', async () => {
    const { controller, storage, clock } = await library();
    controller.editPrompt(dog);
    clock.now += 1000;
    const edited = { ...dog, title: 'Good dog', updatedAt: new Date(clock.now).toISOString() };
    expect(await controller.savePrompt(edited)).toBe(true);

    expect(controller.getState().prompts[1]).toBe(edited);
    expect(controller.getState().toast?.message).toBe('Prompt updated');
    // One batch: the replaced version and the edit.
    expect(storage.calls).toEqual(['save qb-history:dog', 'save qb-prompts-meta']);
    expect(storage.get('qb-history:dog')).toEqual([
      { ...dog, image: null, savedAt: new Date(clock.now).toISOString() },
    ]);
  });

  it('keeps the ten newest versions, one for every save even when nothing changed', async () => {
    const { controller, storage, clock } = await library();
    for (let save = 1; save <= 11; save++) {
      clock.now = START_TIME + save;
      await controller.savePrompt({ ...cat, title: `Cat ${save}` });
    }
    await controller.savePrompt(controller.getState().prompts[0]!);

    const history = storage.get('qb-history:cat') as HistoryEntry[];
    expect(history.map((entry) => entry.title)).toEqual([
      'Cat 11',
      'Cat 10',
      'Cat 9',
      'Cat 8',
      'Cat 7',
      'Cat 6',
      'Cat 5',
      'Cat 4',
      'Cat 3',
      'Cat 2',
    ]);
    expect(history[0]?.image).toBe('data:image/png;base64,Y2F0');
  });

  it('stores nothing of an edit whose history cannot be kept, and keeps the editor open', async () => {
    const { controller, storage } = await library();
    controller.editPrompt(cat);
    const before = storage.get('qb-prompts-meta');
    storage.failWith = (call) => (call === 'save qb-history:cat' ? 'disk full' : undefined);
    expect(await controller.savePrompt({ ...cat, title: 'Changed' })).toBe(false);
    const state = controller.getState();
    expect(state.prompts[0]).toEqual({ ...cat, title: 'Changed' });
    expect(state.editorTarget).toEqual(cat);
    expect(state.toast?.message).toBe("Couldn't save the prompt: disk full");
    expect(storage.get('qb-prompts-meta')).toEqual(before);

    // Saved again, the edit keeps the version storage holds in the history, once.
    storage.failWith = () => undefined;
    expect(await controller.savePrompt({ ...cat, title: 'Changed again' })).toBe(true);
    const history = storage.get('qb-history:cat') as HistoryEntry[];
    expect(history.map((entry) => entry.title)).toEqual(['Black cat']);
  });

  it('adds a new prompt once when its first save failed and the editor tries again', async () => {
    const { controller, storage } = await library();
    const fresh = { id: 'fresh', title: 'Fresh', createdAt: '2026-03-01T00:00:00.000Z' };
    storage.failWith = (call) =>
      call === 'save qb-prompts-meta' ? 'database is locked' : undefined;
    expect(await controller.savePrompt(fresh)).toBe(false);
    expect(controller.getState().toast?.message).toBe(
      "Couldn't save the prompt: database is locked",
    );

    storage.failWith = () => undefined;
    expect(await controller.savePrompt({ ...fresh, title: 'Fresh again' })).toBe(true);
    expect(storedIds(storage)).toEqual(['fresh', 'cat', 'dog']);
    expect(controller.getState().toast?.message).toBe('Prompt added');
    // The version that never reached storage is not history.
    expect(storage.get('qb-history:fresh')).toBeUndefined();
  });
});

describe('card operations', () => {
  it.each([
    ['Black cat', 'Black cat (Copy)', 'Black cat (Variation)'],
    ['', 'Untitled (Copy)', 'Untitled (Variation)'],
    [undefined, 'Untitled (Copy)', 'Untitled (Variation)'],
  ])('titles a copy and a variation of %j', async (title, copyTitle, variationTitle) => {
    const { controller } = await library();
    const source = { ...cat, title, variationGroup: 'g' };
    await controller.duplicate(source);
    await controller.createVariation(source);
    expect(controller.getState().prompts[0]?.title).toBe(copyTitle);
    expect(controller.getState().editorTarget?.title).toBe(variationTitle);
  });

  it('duplicates everything but the id and times, in front', async () => {
    const { controller, storage } = await library();
    const grouped = { ...cat, variationGroup: 'g' };
    expect(await controller.duplicate(grouped)).toBe(true);
    const copy = controller.getState().prompts[0];
    expect(copy).toEqual({
      ...grouped,
      id: 'new1',
      title: 'Black cat (Copy)',
      createdAt: NOW,
      updatedAt: NOW,
    });
    expect(controller.getState().toast?.message).toBe('Prompt duplicated');
    expect(storage.get('qb-img:new1')).toBe('data:image/png;base64,Y2F0');
    expect(storage.values.has('qb-history:new1')).toBe(false);
  });

  it('favours, rates and pins, with a toast for pins only', async () => {
    const { controller, storage } = await library();
    await controller.toggleFavorite('dog');
    await controller.rate('dog', 5);
    expect(controller.getState().toast).toBeNull();
    await controller.togglePin('dog');
    expect(controller.getState().toast?.message).toBe('Pinned to top');
    await controller.togglePin('cat');
    expect(controller.getState().toast?.message).toBe('Unpinned');

    const stored = storage.get('qb-prompts-meta') as Prompt[];
    expect(stored[0]).toMatchObject({ id: 'cat', pinned: false, favorite: true });
    expect(stored[1]).toMatchObject({ id: 'dog', pinned: true, favorite: true, rating: 5 });
    expect(storage.calls.some((call) => call.startsWith('save qb-history'))).toBe(false);
    expect(await controller.toggleFavorite('gone')).toBe(false);
  });

  it.each([
    ['the text', cat, false, 'a black cat', 'Prompt copied to clipboard'],
    ['an empty string for no text', dog, false, '', 'Prompt copied to clipboard'],
    [
      'nothing when the clipboard refuses',
      cat,
      true,
      undefined,
      "Couldn't copy — clipboard unavailable",
    ],
  ])('copies %s and says what happened', async (_, prompt, refuse, copied, message) => {
    const { controller, clipboard } = await library();
    clipboard.refuse = refuse;
    expect(await controller.copyPromptText(prompt)).toBe(!refuse);
    expect(clipboard.text).toBe(copied);
    expect(controller.getState().toast?.message).toBe(message);
  });

  it.each([
    [false, 'QB1:abc', undefined],
    [true, undefined, "Couldn't copy — clipboard unavailable"],
  ])(
    'copies a share code for a dialog, toasting only a failure (refused: %s)',
    async (refuse, copied, message) => {
      const { controller, clipboard } = await library();
      clipboard.refuse = refuse;
      expect(await controller.copyShareCode('QB1:abc')).toBe(!refuse);
      expect(clipboard.text).toBe(copied);
      expect(controller.getState().toast?.message).toBe(message);
    },
  );
});

describe('variations', () => {
  it('stores a new group on the source before the editor opens on the variation', async () => {
    const { controller, storage } = await library();
    let storedWhenOpened: unknown;
    controller.subscribe(() => {
      if (storedWhenOpened === undefined && controller.getState().editorTarget !== null) {
        storedWhenOpened = storage.get('qb-prompts-meta');
      }
    });
    expect(await controller.createVariation(cat)).toBe(true);

    const { image: _image, ...catMetadata } = cat;
    expect(storedWhenOpened).toEqual([{ ...catMetadata, variationGroup: 'new1' }, dog]);
    expect(controller.getState().editorTarget).toEqual({
      ...cat,
      id: null,
      variationGroup: 'new1',
      title: 'Black cat (Variation)',
      image: null,
      startFrame: null,
      endFrame: null,
      referenceImage: null,
      createdAt: null,
      updatedAt: null,
    });
    expect(controller.getState().toast).toBeNull();

    // The editor gives the saved variation its id and times; it joins the source's group.
    await controller.savePrompt({ ...cat, id: 'var', variationGroup: 'new1' });
    expect(controller.getState().toast?.message).toBe('Prompt added');
    expect(controller.derived().variationSizes.get('new1')).toBe(2);
  });

  it('stores nothing for a prompt that already has a group', async () => {
    const { controller, storage } = await library();
    await controller.createVariation({ ...cat, variationGroup: 'g' });
    expect(storage.calls).toEqual([]);
    expect(controller.getState().editorTarget?.variationGroup).toBe('g');
  });

  it('does not open the editor when the group cannot be stored', async () => {
    const { controller, storage } = await library();
    storage.failWith = (call) => (call === 'save qb-prompts-meta' ? 'busy' : undefined);
    expect(await controller.createVariation(cat)).toBe(false);
    expect(controller.getState().editorTarget).toBeNull();
  });
});

describe('version history', () => {
  it('opens over the editor and restores a version into it', async () => {
    const entries = [{ ...cat, title: 'Old cat', savedAt: '2026-02-01T00:00:00.000Z' }];
    const { controller } = await started({
      'qb-prompts-meta': [cat],
      'qb-history:cat': entries,
    });
    controller.editPrompt(cat);
    expect(await controller.openHistory('cat')).toBe(true);
    expect(controller.getState().historyView).toEqual({
      promptId: 'cat',
      entries,
      title: 'Black cat',
    });
    expect(controller.getState().editorTarget).toEqual(cat);

    controller.restoreVersion(entries[0]!);
    const state = controller.getState();
    expect(state.historyView).toBeNull();
    expect(state.editorTarget).toEqual({ ...cat, title: 'Old cat' });
    expect(state.editorTarget).not.toHaveProperty('savedAt');
  });

  it('restores what a version says and keeps what the prompt is now', () => {
    const now = {
      id: 'cat',
      title: 'Cat now',
      createdAt: '2026-01-01T00:00:00.000Z',
      favorite: true,
      variationGroup: 'g',
      rating: 5,
    };
    const entry = {
      id: 'cat',
      title: 'Cat then',
      createdAt: '2025-12-31T00:00:00.000Z',
      pinned: true,
      favorite: false,
      rating: 2,
      image: 'data:image/png;base64,AA==',
      savedAt: '2026-02-01T00:00:00.000Z',
    };
    expect(restoredVersion(entry, now)).toEqual({
      id: 'cat',
      title: 'Cat then',
      createdAt: '2026-01-01T00:00:00.000Z',
      favorite: true,
      variationGroup: 'g',
      rating: 2,
      image: 'data:image/png;base64,AA==',
    });
    // A prompt deleted meanwhile comes back as the version had it.
    const { savedAt: _savedAt, ...version } = entry;
    expect(restoredVersion(entry, undefined)).toEqual(version);
  });
});

describe('deletions', () => {
  it.each([
    [{ kind: 'prompt', id: 'p' }, "Delete this prompt? This can't be undone."],
    [
      { kind: 'folder', id: 'f', name: 'Food & Drinks' },
      'Delete the "Food & Drinks" folder? Prompts inside won\'t be deleted, just uncategorized.',
    ],
    [
      { kind: 'template', id: 't', name: 'Logo' },
      'Delete the "Logo" template? This can\'t be undone.',
    ],
    [
      { kind: 'style', id: 's', name: 'selected' },
      'Delete the "selected" style preset? This can\'t be undone.',
    ],
  ] as const)('asks %j with its own question', (pending, question) => {
    expect(deletionQuestion(pending)).toBe(question);
  });

  it('names a template or preset without a name "selected"', async () => {
    const { controller } = await library();
    controller.askToDeleteTemplate({ id: 't', name: '', template: '' });
    expect(controller.getState().pendingDeletion).toEqual({
      kind: 'template',
      id: 't',
      name: 'selected',
    });
    controller.cancelDeletion();
    expect(controller.getState().pendingDeletion).toBeNull();
  });

  it('removes a prompt with its pictures and its history', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [cat, dog],
      'qb-img:cat': 'data:image/png;base64,Y2F0',
      'qb-history:cat': [{ ...cat, savedAt: NOW }],
    });
    controller.askToDeletePrompt('cat');
    expect(await controller.confirmDeletion()).toBe(true);
    expect(storage.calls).toEqual([
      'save qb-prompts-meta',
      'remove qb-img:cat',
      'remove qb-img-start:cat',
      'remove qb-img-end:cat',
      'remove qb-img-ref:cat',
      'remove qb-history:cat',
    ]);
    expect(storedIds(storage)).toEqual(['dog']);
    expect(storage.values.has('qb-img:cat')).toBe(false);
    const state = controller.getState();
    expect(state.pendingDeletion).toBeNull();
    expect(state.toast?.message).toBe('Prompt deleted');
  });

  it.each([
    ['the active folder, which switches the view to all prompts', 'animals', 'all'],
    ['another folder, which keeps the view', 'food', 'food'],
  ])('deletes %s', async (_, active, activeAfter) => {
    const { controller, storage } = await library();
    controller.setActiveFolder(active);
    controller.askToDeleteFolder({ id: 'animals', name: 'Animals' });
    expect(await controller.confirmDeletion()).toBe(true);

    const state = controller.getState();
    expect(state.activeFolder).toBe(activeAfter);
    expect(state.folders.map((folder) => folder.id)).not.toContain('animals');
    expect(state.prompts[0]?.folder).toBe('');
    expect(state.toast?.message).toBe('Folder deleted');
    expect(storage.calls.slice(0, 2)).toEqual(['save qb-folders', 'save qb-prompts-meta']);
    expect((storage.get('qb-folders') as unknown[]).length).toBe(DEFAULT_FOLDERS.length - 1);
  });
});

describe('folders, templates and style presets', () => {
  it('creates a folder at the end and updates one in its place', async () => {
    const { controller, storage } = await library();
    controller.openFolderEditor();
    await controller.saveFolder({ id: 'mine', name: 'Mine', color: '#111111' });
    expect(controller.getState().toast?.message).toBe('Folder created');
    expect(controller.getState().folderEditorTarget).toBeNull();

    controller.openFolderEditor(DEFAULT_FOLDERS[2]);
    await controller.saveFolder({ id: 'animals', name: 'Pets', color: '#222222' });
    expect(controller.getState().toast?.message).toBe('Folder updated');
    const folders = controller.getState().folders;
    expect(folders[2]).toEqual({ id: 'animals', name: 'Pets', color: '#222222' });
    expect(folders.at(-1)?.id).toBe('mine');
    expect(storage.get('qb-folders')).toEqual(folders);
  });

  it.each([
    ['templates', 'qb-templates', 'Template created', 'Template updated', 'Template deleted'],
    ['style presets', 'qb-styles', 'Style preset created', 'Style updated', 'Style preset deleted'],
  ])(
    'saves and deletes %s, the manager staying open',
    async (_, key, created, updated, deleted) => {
      const { controller, storage } = await library();
      const isTemplate = key === 'qb-templates';
      const save = (name: string) =>
        isTemplate
          ? controller.saveTemplate({ id: 'r', name, template: '[x]' })
          : controller.saveStylePreset({ id: 'r', name, styleText: 'soft' });
      if (isTemplate) controller.openTemplatesManager();
      else controller.openStylePresetsManager();

      await save('First');
      expect(controller.getState().toast?.message).toBe(created);
      await save('Second');
      expect(controller.getState().toast?.message).toBe(updated);
      expect(storage.get(key)).toEqual([
        isTemplate
          ? { id: 'r', name: 'Second', template: '[x]' }
          : { id: 'r', name: 'Second', styleText: 'soft' },
      ]);
      expect(controller.isOpen(isTemplate ? 'templatesManager' : 'stylePresetsManager')).toBe(true);

      if (isTemplate) controller.askToDeleteTemplate({ id: 'r', name: 'Second', template: '' });
      else controller.askToDeleteStylePreset({ id: 'r', name: 'Second', styleText: '' });
      await controller.confirmDeletion();
      expect(storage.get(key)).toEqual([]);
      expect(controller.getState().toast?.message).toBe(deleted);
      expect(controller.getState().pendingDeletion).toBeNull();
    },
  );

  it('hands a template to the fill-in dialog and its result to the editor', async () => {
    const { controller } = await library();
    const template = { id: 't', name: 'Logo', template: 'a [thing] logo' };
    controller.openTemplatesManager();
    controller.useTemplate(template);
    expect(controller.getState().templatesManagerOpen).toBe(false);
    expect(controller.getState().templateBeingFilled).toBe(template);

    controller.createPromptFromTemplate({ title: 'Logo', promptText: 'a fox logo' });
    expect(controller.getState().templateBeingFilled).toBeNull();
    expect(controller.getState().editorTarget).toEqual({ title: 'Logo', promptText: 'a fox logo' });
  });
});

describe('the prompts with a history', () => {
  it('are those storage holds one of, kept in step as saves add versions and deletions take them', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [cat, dog],
      'qb-history:cat': [{ ...cat, savedAt: NOW }],
    });
    const withHistory = () => [...controller.getState().promptsWithHistory].sort();
    expect(withHistory()).toEqual(['cat']);

    // A star keeps no version; a failed save from the editor stores none yet.
    await controller.toggleFavorite('dog');
    storage.failWith = (call) => (call === 'save qb-history:dog' ? 'disk full' : undefined);
    expect(await controller.savePrompt({ ...dog, title: 'Good dog' })).toBe(false);
    expect(withHistory()).toEqual(['cat']);
    storage.failWith = () => undefined;
    expect(await controller.savePrompt({ ...dog, title: 'Good dog' })).toBe(true);
    expect(withHistory()).toEqual(['cat', 'dog']);

    controller.askToDeletePrompt('cat');
    expect(await controller.confirmDeletion()).toBe(true);
    expect(withHistory()).toEqual(['dog']);
  });
});
