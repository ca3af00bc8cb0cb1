import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';

import { DEFAULT_FOLDERS } from '../client/catalogues';
import { legacyStore } from '../client/legacyStore';
import { pictureUrlParts } from '../client/LibrarySource';
import type { Prompt } from '../client/records';
import { StorageFacade } from '../client/StorageFacade';
import { FakeStorageService } from '../client/testing/FakeStorageService';
import { createLibraryController } from './LibraryController';
import { fixture, started, storedIds, START_TIME } from './testing/controllerFixture';

const video = {
  id: 'v',
  type: 'video',
  title: 'Clip',
  createdAt: '2026-01-02T00:00:00.000Z',
};
const image = { id: 'i', type: 'image', title: 'Still', createdAt: '2026-01-01T00:00:00.000Z' };

describe('start-up load', () => {
  it('opens an empty first start on the default folders and writes nothing', async () => {
    const { controller, storage, downloads } = fixture();
    const loading = controller.start();
    // The five keys are asked for together, before any answer.
    expect([...storage.calls].sort()).toEqual([
      'load qb-folders',
      'load qb-prompts-meta',
      'load qb-sort',
      'load qb-styles',
      'load qb-templates',
    ]);
    expect(controller.getState().loading).toBe(true);
    await loading;

    const state = controller.getState();
    expect(state.loading).toBe(false);
    expect(state.folders).toEqual(DEFAULT_FOLDERS);
    expect(state.prompts).toEqual([]);
    expect(state.sortBy).toBe('newest');
    expect(storage.calls.filter((call) => !call.startsWith('load '))).toEqual([]);
    expect(storage.calls).not.toContain('load qb-last-backup');
    expect(downloads).toEqual([]);
  });

  it('takes the stored lists whole and each prompt only the pictures of its type', async () => {
    const folders = [{ id: 'mine', name: 'Mine', color: '#123456' }];
    const { controller } = await started({
      'qb-folders': folders,
      'qb-prompts-meta': [video, image],
      'qb-sort': 'by-mood',
      'qb-templates': [{ id: 't', name: 'T', template: 'x' }],
      'qb-styles': [{ id: 's', name: 'S', styleText: 'y' }],
      'qb-img:v': 'data:image/png;base64,stray',
      'qb-img-start:v': 'data:image/png;base64,start',
      'qb-img-ref:v': 'data:image/png;base64,ref',
      'qb-img:i': 'data:image/png;base64,still',
      'qb-img-end:i': 'data:image/png;base64,stray',
    });
    const state = controller.getState();
    expect(state.folders).toEqual(folders);
    expect(state.sortBy).toBe('by-mood');
    expect(state.templates).toEqual([{ id: 't', name: 'T', template: 'x' }]);
    expect(state.stylePresets).toEqual([{ id: 's', name: 'S', styleText: 'y' }]);
    expect(state.prompts).toEqual([
      {
        ...video,
        startFrame: 'data:image/png;base64,start',
        endFrame: null,
        referenceImage: 'data:image/png;base64,ref',
      },
      { ...image, image: 'data:image/png;base64,still' },
    ]);
  });

  it('runs once however often it is asked', async () => {
    const { controller, storage } = fixture();
    await Promise.all([controller.start(), controller.start()]);
    expect(storage.calls.filter((call) => call === 'load qb-prompts-meta')).toHaveLength(1);
  });

  it('states when storage answers from the browser store', async () => {
    const { controller, storage } = fixture();
    storage.fallback = { cause: 'no-host' };
    await controller.start();
    expect(controller.getState().storageFallback).toEqual({ cause: 'no-host' });
  });
});

describe('a failed start-up load', () => {
  it.each([
    ['the lists', 'load qb-prompts-meta', [], DEFAULT_FOLDERS],
    ['a picture', 'load qb-img:i', [], [{ id: 'f', name: 'F' }]],
  ])('after %s fails shows what was read and states why', async (_, failing, prompts, folders) => {
    const { controller, storage } = fixture({
      'qb-folders': [{ id: 'f', name: 'F' }],
      'qb-prompts-meta': [image],
    });
    storage.failWith = (call) => (call === failing ? 'disk I/O error' : undefined);
    await controller.start();
    const state = controller.getState();
    expect(state.loading).toBe(false);
    expect(state.loadFailure).toBe('disk I/O error');
    expect(state.prompts).toEqual(prompts);
    expect(state.folders).toEqual(folders);
  });

  it('writes nothing of the library for the rest of the window', async () => {
    const { controller, storage } = fixture({ 'qb-prompts-meta': [image] });
    storage.failWith = (call) => (call === 'load qb-img:i' ? 'disk I/O error' : undefined);
    await controller.start();
    storage.failWith = () => undefined;
    storage.calls.length = 0;
    const before = controller.getState();

    const folder = { id: 'f', name: 'F', color: '#000000' };
    const refused = await Promise.all([
      controller.savePrompt({ id: 'n', title: 'New' }),
      controller.duplicate(image),
      controller.saveFolder(folder),
      controller.saveTemplate({ id: 't', name: 'T', template: 'x' }),
      controller.saveStylePreset({ id: 's', name: 'S', styleText: 'y' }),
      controller.importShareCode([{ id: 'shared' }]),
      controller.importFile(new Blob([JSON.stringify({ prompts: [{ id: 'file' }] })])),
    ]);
    controller.askToDeleteFolder({ id: 'animals', name: 'Animals' });
    refused.push(await controller.confirmDeletion());

    expect(refused.every((ran) => ran === false)).toBe(true);
    expect(storage.calls).toEqual([]);
    const after = controller.getState();
    expect(after.prompts).toBe(before.prompts);
    expect(after.folders).toBe(before.folders);
    expect(after.loadFailure).toBe('disk I/O error');
    expect(after.toast?.message).toBe(
      "Couldn't delete the folder: the library could not be opened",
    );
  });

  it('shows the default folders for an empty stored folder list, in any storage', async () => {
    const { controller } = await started({ 'qb-folders': [] });
    expect(controller.getState().folders).toEqual(DEFAULT_FOLDERS);
  });

  it('restores stored records of the wrong shape and leaves out what is not a record', async () => {
    const { controller } = await started({
      'qb-prompts-meta': [{ id: 'x', tags: ['a', 'b'], title: 7, rating: '4' }, 'junk', { id: '' }],
      'qb-folders': [{ id: 'f', name: 5, color: '#123456' }, null],
      'qb-sort': 42,
      'qb-history:x': [{ id: 'x', title: ['old'], savedAt: '2026-01-01T00:00:00.000Z' }, 3],
    });
    const state = controller.getState();
    expect(state.prompts).toEqual([{ id: 'x', tags: 'a, b', title: '7', rating: 4, image: null }]);
    expect(state.folders).toEqual([{ id: 'f', name: '5', color: '#123456' }]);
    expect(state.sortBy).toBe('newest');
    expect(controller.derived().tagCounts).toEqual([
      ['a', 1],
      ['b', 1],
    ]);
    expect(await controller.openHistory('x')).toBe(true);
    expect(controller.getState().historyView?.entries).toEqual([
      { id: 'x', savedAt: '2026-01-01T00:00:00.000Z' },
    ]);
  });
});

describe('save all prompts', () => {
  it('stores the metadata, then the pictures of the prompts whose pictures changed', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [video, image],
      'qb-img-start:v': 'data:image/png;base64,start',
    });
    await controller.toggleFavorite('i');
    expect(storage.calls).toEqual(['save qb-prompts-meta']);

    storage.calls.length = 0;
    await controller.savePrompt({ ...image, favorite: true, image: 'data:image/png;base64,new' });
    expect(storage.calls.filter((call) => call.includes(':'))).toEqual([
      'load qb-history:i',
      'save qb-history:i',
      'save qb-img:i',
      'remove qb-img-start:i',
      'remove qb-img-end:i',
      'remove qb-img-ref:i',
    ]);
    expect(storage.get('qb-prompts-meta')).toEqual([video, { ...image, favorite: true }]);
    expect(storage.get('qb-img:i')).toBe('data:image/png;base64,new');
  });

  it('goes through every prompt’s pictures, in order, after a save that failed', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [video, image],
      'qb-img-start:v': 'data:image/png;base64,start',
    });
    storage.failWith = (call) => (call === 'save qb-prompts-meta' ? 'busy' : undefined);
    expect(await controller.toggleFavorite('i')).toBe(false);
    storage.failWith = () => undefined;
    storage.calls.length = 0;
    expect(await controller.toggleFavorite('i')).toBe(true);
    expect(storage.calls).toEqual([
      'save qb-prompts-meta',
      'save qb-img-start:v',
      'remove qb-img-end:v',
      'remove qb-img-ref:v',
      'remove qb-img:v',
      'remove qb-img:i',
      'remove qb-img-start:i',
      'remove qb-img-end:i',
      'remove qb-img-ref:i',
    ]);
  });

  it('stops at a failing call, keeping the change on screen and the editor open', async () => {
    const { controller, storage } = await started({ 'qb-prompts-meta': [video, image] });
    controller.newPrompt();
    storage.failWith = (call) => (call === 'remove qb-img-start:n' ? 'disk full' : undefined);

    const record = { id: 'n', title: 'New', image: 'data:image/png;base64,new' };
    expect(await controller.savePrompt(record)).toBe(false);
    const state = controller.getState();
    expect(state.prompts.map((prompt) => prompt.id)).toEqual(['n', 'v', 'i']);
    expect(state.editorTarget).toEqual({});
    expect(state.toast?.message).toBe("Couldn't save the prompt: disk full");
    expect(storage.calls.at(-1)).toBe('remove qb-img-start:n');
    expect(storage.calls).not.toContain('remove qb-img:i');
  });

  it('leaves storage as the screen shows it when writes overlap', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [image],
      'qb-img:i': 'data:image/png;base64,old',
    });
    // The picture of an edit is on its way when the prompt is deleted.
    const release = storage.hold('save qb-img:i');
    const saving = controller.savePrompt({ ...image, image: 'data:image/png;base64,new' });
    await waitUntil(() => storage.calls.includes('save qb-img:i'));
    controller.askToDeletePrompt('i');
    const deleting = controller.confirmDeletion();
    await new Promise((resolve) => setTimeout(resolve, 0));
    release();
    expect(await Promise.all([saving, deleting])).toEqual([true, true]);

    expect(controller.getState().prompts).toEqual([]);
    expect(storedIds(storage)).toEqual([]);
    expect(storage.values.has('qb-img:i')).toBe(false);
  });

  it('stores a whole list again after a failed one, with every change made meanwhile', async () => {
    const { controller, storage } = await started({ 'qb-prompts-meta': [video, image] });
    storage.failWith = (call) => (call === 'save qb-prompts-meta' ? 'busy' : undefined);
    expect(await controller.toggleFavorite('v')).toBe(false);
    storage.failWith = () => undefined;
    expect(await controller.rate('i', 4)).toBe(true);
    expect(storage.get('qb-prompts-meta')).toEqual([
      { ...video, favorite: true },
      { ...image, rating: 4 },
    ]);
  });
});

describe('the library through the real storage facade', () => {
  /** With `pictures`, the page reads the library as the host serves it: pictures by URL. */
  function facadeFixture({ pictures = false } = {}) {
    const service = new FakeStorageService();
    service.migrated = true;
    const open = () =>
      createLibraryController({
        storage: new StorageFacade({
          channel: () => service.invoke,
          legacyStore: legacyStore(() => new IDBFactory()),
          console: { error: () => {} },
          ...(pictures && { source: service.librarySource() }),
        }),
        importBatchBytes: 100,
        now: () => START_TIME,
        newId: () => 'g1',
        clipboard: { writeText: async () => {} },
        download: () => {},
        compare: new Intl.Collator('en').compare,
      });
    return { service, open };
  }

  it('takes no edits while the library cannot be opened, and opens it on a retry', async () => {
    const { service, open } = facadeFixture();
    await service.invoke('save_prompts', { prompts: [image] });
    service.failures.set('get_migration_status', 'database is locked');
    const controller = open();
    await controller.start();
    expect(controller.getState().loadFailure).toBe('database is locked');

    expect(await controller.savePrompt({ id: 'n', title: 'New' })).toBe(false);
    expect(controller.getState().toast?.message).toBe(
      "Couldn't save the prompt: the library could not be opened",
    );
    expect(service.count('save_prompts')).toBe(1);

    service.failures.clear();
    await controller.retryLoad();
    expect(controller.getState()).toMatchObject({ loading: false, loadFailure: null });
    expect(controller.getState().prompts.map((prompt) => prompt.id)).toEqual(['i']);
    expect(await controller.savePrompt({ id: 'n', title: 'New' })).toBe(true);
    expect(service.state().prompts).toHaveLength(2);
  });

  it('stops writing when the library fails to load later on', async () => {
    const { service, open } = facadeFixture();
    await service.invoke('save_prompts', { prompts: [image] });
    const controller = open();
    await controller.start();
    // Two writes at once leave the facade unsure of its copy: the history is read from a new
    // load, which fails.
    await Promise.all([controller.rate('i', 3), controller.setSortOrder('alpha')]);
    service.failures.set('load_app_data', 'database is locked');
    expect(await controller.openHistory('i')).toBe(false);
    expect(controller.getState().loadFailure).toBe('database is locked');
    service.failures.clear();
    expect(await controller.rate('i', 5)).toBe(false);
    expect(service.state().prompts).toEqual([{ ...image, rating: 3 }]);
  });

  it('comes back whole at the next start', async () => {
    const { service, open } = facadeFixture();
    const first = open();
    await first.start();
    await first.savePrompt({ ...video, startFrame: 'data:image/png;base64,s' });
    await first.savePrompt({ ...image, image: 'data:image/png;base64,i' });
    await first.saveFolder({ id: 'mine', name: 'Mine', color: '#000000' });
    first.setSortOrder('alpha');
    await first.createVariation(first.getState().prompts[1]!);

    const loads = service.count('load_app_data');
    const second = open();
    await second.start();
    expect(service.count('load_app_data')).toBe(loads + 1);
    const state = second.getState();
    expect(state.prompts).toEqual([
      { ...image, image: 'data:image/png;base64,i' },
      {
        ...video,
        variationGroup: 'g1',
        startFrame: 'data:image/png;base64,s',
        endFrame: null,
        referenceImage: null,
      },
    ]);
    expect(state.folders.map((folder) => folder.id)).toEqual([
      ...DEFAULT_FOLDERS.map((folder) => folder.id),
      'mine',
    ]);
    expect(state.sortBy).toBe('alpha');
  });

  it('stores the file in batches and keeps every picture as the URL of its file', async () => {
    const { service, open } = facadeFixture({ pictures: true });
    const controller = open();
    await controller.start();
    const pictured = ['p', 'q', 'r'].map((id) => ({
      id,
      title: id.toUpperCase(),
      image: `data:image/png;base64,${id.repeat(120)}`,
    }));
    const file = new Blob([JSON.stringify({ prompts: [...pictured, { id: 's' }, pictured[0]] })]);
    expect(await controller.importFile(file)).toBe(true);
    expect(controller.getState().toast?.message).toMatch(/^Imported 4 new prompts/);

    // Each picture went to storage once, and the page holds only its URL.
    expect(service.count('save_prompt_asset')).toBe(3);
    expect(service.count('save_prompts')).toBeGreaterThan(1);
    const state = controller.getState().prompts;
    expect(state.map((prompt) => prompt.id)).toEqual(['p', 'q', 'r', 's']);
    for (const [at, { id, image }] of pictured.entries()) {
      expect(state[at]?.image).toMatch(/^\/pictures\?/);
      expect(pictureUrlParts(state[at]!.image!)).toEqual({ id, kind: 'image', type: 'image/png' });
      expect(service.state()).toMatchObject({ pictures: { [id]: { image } } });
    }

    // The same as a fresh start shows, and nothing to send again.
    const fresh = open();
    await fresh.start();
    const withoutVersions = (prompts: readonly Prompt[]) =>
      prompts.map((prompt) => ({ ...prompt, image: prompt.image?.replace(/&v=.*$/, '') }));
    expect(withoutVersions(state)).toEqual(withoutVersions(fresh.getState().prompts));
    expect(await controller.rate('q', 5)).toBe(true);
    expect(service.count('save_prompt_asset')).toBe(3);
  });
});

/** Waits, a few turns of the event loop at most, until the condition holds. */
async function waitUntil(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 100 && !condition(); turn++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  expect(condition()).toBe(true);
}
