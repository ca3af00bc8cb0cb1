import { unlinkSync } from 'node:fs';
import path from 'node:path';

import { IDBFactory } from 'fake-indexeddb';
import { afterAll, describe, expect, it } from 'vitest';

import { DEFAULT_FOLDERS } from '../model/catalogues';
import { legacyStore } from '../storage/legacyStore';
import { isMissingPicture, pictureUrlParts } from '../storage/pictureUrls';
import type { HistoryEntry, Prompt } from '../model/records';
import { HostStorage, type HostConnection } from '../storage/HostStorage';
import { commandLineService, type CommandLineService } from '../storage/testing/commandLineService';
import { createLibraryController } from './LibraryController';
import { workingCopy } from './promptDraft';
import { asLoaded } from './storageCalls';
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
    // The stored lists and preferences are asked for together, before any answer.
    expect([...storage.calls].sort()).toEqual([
      'load qb-folders',
      'load qb-last-backup',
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
      'qb-img:v': 'data:image/png;base64,c3RyYXk=',
      'qb-img-start:v': 'data:image/png;base64,c3RhcnQ=',
      'qb-img-ref:v': 'data:image/png;base64,cmVm',
      'qb-img:i': 'data:image/png;base64,c3RpbGw=',
      'qb-img-end:i': 'data:image/png;base64,c3RyYXk=',
    });
    const state = controller.getState();
    expect(state.folders).toEqual(folders);
    expect(state.sortBy).toBe('by-mood');
    expect(state.templates).toEqual([{ id: 't', name: 'T', template: 'x' }]);
    expect(state.stylePresets).toEqual([{ id: 's', name: 'S', styleText: 'y' }]);
    expect(state.prompts).toEqual([
      {
        ...video,
        startFrame: 'data:image/png;base64,c3RhcnQ=',
        endFrame: null,
        referenceImage: 'data:image/png;base64,cmVm',
      },
      { ...image, image: 'data:image/png;base64,c3RpbGw=' },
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
    ['the lists', 'load qb-prompts-meta'],
    ['a picture', 'load qb-img:i'],
  ])('after %s fails shows none of the library and states why', async (_, failing) => {
    const { controller, storage } = fixture({
      'qb-folders': [{ id: 'f', name: 'F' }],
      'qb-prompts-meta': [image],
    });
    storage.failWith = (call) => (call === failing ? 'disk I/O error' : undefined);
    await controller.start();
    const state = controller.getState();
    expect(state.loading).toBe(false);
    expect(state.loadFailure).toBe('disk I/O error');
    expect(state.prompts).toEqual([]);
    expect(state.folders).toEqual(DEFAULT_FOLDERS);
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
      'qb-img-start:v': 'data:image/png;base64,c3RhcnQ=',
    });
    await controller.toggleFavorite('i');
    // The browser's store keeps the list under one key: the changed record is put in its place.
    expect(storage.calls).toEqual(['save qb-prompts-meta']);

    storage.calls.length = 0;
    await controller.savePrompt({ ...image, favorite: true, image: 'data:image/png;base64,bmV3' });
    // The frames of an image prompt were never stored: nothing is sent for them.
    expect(storage.calls.filter((call) => call.includes(':'))).toEqual([
      'save qb-history:i',
      'save qb-img:i',
    ]);
    expect(storage.get('qb-prompts-meta')).toEqual([video, { ...image, favorite: true }]);
    expect(storage.get('qb-img:i')).toBe('data:image/png;base64,bmV3');
  });

  // A failed batch changes nothing, so the next save is the difference from what storage holds,
  // as any other: no going through every prompt's pictures.
  it('stores an ordinary difference after a save that failed', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [video, image],
      'qb-img-start:v': 'data:image/png;base64,c3RhcnQ=',
    });
    storage.failWith = (call) => (call === 'save qb-prompts-meta' ? 'busy' : undefined);
    expect(await controller.toggleFavorite('i')).toBe(false);
    storage.failWith = () => undefined;
    storage.calls.length = 0;
    expect(await controller.toggleFavorite('v')).toBe(true);
    expect(storage.calls).toEqual(['save qb-prompts-meta']);
    expect(storage.get('qb-prompts-meta')).toEqual([
      { ...video, favorite: true },
      { ...image, favorite: true },
    ]);
  });

  it('stops at a failing batch, keeping the change on screen, the editor open and storage as it was', async () => {
    const { controller, storage } = await started({ 'qb-prompts-meta': [video, image] });
    controller.newPrompt();
    storage.failWith = (call) => (call === 'save qb-img:n' ? 'disk full' : undefined);

    const record = { id: 'n', title: 'New', image: 'data:image/png;base64,bmV3' };
    expect(await controller.savePrompt(record)).toBe(false);
    const state = controller.getState();
    expect(state.prompts.map((prompt) => prompt.id)).toEqual(['n', 'v', 'i']);
    expect(state.editorTarget).toEqual({});
    expect(state.toast?.message).toBe("Couldn't save the prompt: disk full");
    expect(storedIds(storage)).toEqual(['v', 'i']);
    expect(storage.values.has('qb-img:n')).toBe(false);
  });

  it('leaves storage as the screen shows it when writes overlap', async () => {
    const { controller, storage } = await started({
      'qb-prompts-meta': [image],
      'qb-img:i': 'data:image/png;base64,b2xk',
    });
    // The picture of an edit is on its way when the prompt is deleted.
    const release = storage.hold('save qb-img:i');
    const saving = controller.savePrompt({ ...image, image: 'data:image/png;base64,bmV3' });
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

  it('stores every change made meanwhile after a failed save', async () => {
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

describe("the library through the host's storage service", () => {
  const services: CommandLineService[] = [];
  afterAll(() => services.forEach((service) => service.dispose()));

  /**
   * The real service (lumicrate-cmd, commands and routes), reached through a host that notes
   * every call ("save_preference", "POST /changes") and fails those `failures` names.
   */
  function hostFixture() {
    const service = commandLineService();
    services.push(service);
    const calls: string[] = [];
    const failures = new Map<string, string>();
    const host: HostConnection = {
      invoke: async (name, args) => {
        calls.push(name);
        const failure = failures.get(name);
        if (failure !== undefined) throw failure;
        return service.invoke(name, args);
      },
      request: async (method, path, body) => {
        calls.push(`${method} ${path.replace(/\?.*$/, '')}`);
        return service.request(method, path, body);
      },
    };
    const open = () =>
      createLibraryController({
        storage: new HostStorage(
          host,
          legacyStore(() => new IDBFactory()),
          { error: () => {} },
        ),
        importBatchBytes: 100,
        now: () => START_TIME,
        newId: () => 'g1',
        clipboard: { writeText: async () => {} },
        download: () => {},
        compare: new Intl.Collator('en').compare,
      });
    const count = (call: string) => calls.filter((made) => made === call).length;
    return { service, failures, open, count };
  }

  const PNG_I = 'data:image/png;base64,aWlp';
  const PNG_S = 'data:image/png;base64,c3Nz';
  const withoutVersion = (picture: unknown) =>
    typeof picture === 'string' ? picture.replace(/&v=.*$/, '') : picture;

  it('takes no edits while the library cannot be opened, and opens it on a retry', async () => {
    const { service, failures, open, count } = hostFixture();
    await service.invoke('save_prompts', { prompts: [image] });
    failures.set('get_migration_status', 'database is locked');
    const controller = open();
    await controller.start();
    expect(controller.getState().loadFailure).toBe('database is locked');

    expect(await controller.savePrompt({ id: 'n', title: 'New' })).toBe(false);
    expect(controller.getState().toast?.message).toBe(
      "Couldn't save the prompt: the library could not be opened",
    );
    expect(count('save_prompts')).toBe(0);

    failures.clear();
    await controller.retryLoad();
    expect(controller.getState()).toMatchObject({ loading: false, loadFailure: null });
    expect(controller.getState().prompts.map((prompt) => prompt.id)).toEqual(['i']);
    expect(await controller.savePrompt({ id: 'n', title: 'New' })).toBe(true);
    expect(((await service.invoke('load_app_data', {})) as { prompts: [] }).prompts).toHaveLength(
      2,
    );
  });

  it('comes back whole at the next start', async () => {
    const { open } = hostFixture();
    const first = open();
    await first.start();
    await first.savePrompt({ ...video, startFrame: PNG_S });
    await first.savePrompt({ ...image, image: PNG_I });
    await first.saveFolder({ id: 'mine', name: 'Mine', color: '#000000' });
    first.setSortOrder('alpha');
    first.setTheme('dark');
    await first.createVariation(first.getState().prompts[1]!);

    const second = open();
    await second.start();
    const state = second.getState();
    expect(
      state.prompts.map((prompt) => ({
        ...prompt,
        image: withoutVersion(prompt.image),
        startFrame: withoutVersion(prompt.startFrame),
      })),
    ).toEqual([
      { ...image, image: '/pictures?id=i&kind=image&type=image%2Fpng' },
      {
        ...video,
        variationGroup: 'g1',
        startFrame: '/pictures?id=v&kind=startFrame&type=image%2Fpng',
        endFrame: null,
        referenceImage: null,
      },
    ]);
    // What the first window shows stands for what is stored, as the second one shows it.
    expect(first.getState().prompts.map((prompt) => asLoaded(prompt))).toEqual(state.prompts);
    expect(state.folders.map((folder) => folder.id)).toEqual([
      ...DEFAULT_FOLDERS.map((folder) => folder.id),
      'mine',
    ]);
    expect(state.sortBy).toBe('alpha');
    expect(state.theme).toBe('dark');
  });

  // A disk error, a restore by hand or a sync tool can take a picture file away. That costs the
  // picture only: the start says so once, the row stays while the prompt is only starred (the
  // file may come back), a copy gets no picture, and saving from the editor stores none.
  it('costs a picture whose file is gone that picture only', async () => {
    const { service, open } = hostFixture();
    await service.invoke('save_prompts', { prompts: [image, { id: 'o', title: 'Other' }] });
    await service.invoke('save_preference', {
      key: 'lastBackup',
      value: new Date(START_TIME).toISOString(),
    });
    const header = JSON.stringify({
      pictures: [
        { id: 'i', kind: 'image', type: 'image/png', size: 3 },
        { id: 'o', kind: 'image', type: 'image/png', size: 3 },
      ],
    });
    await service.request('POST', '/changes', new TextEncoder().encode(`${header}\niiiooo`));
    unlinkSync(path.join(service.dataHome, 'com.quillbin.desktop', 'assets', 'i_image.png'));
    const stored = async () =>
      (await service.invoke('load_app_data', {})) as {
        prompts: Prompt[];
        histories: Record<string, HistoryEntry[]>;
        missingPictures?: number;
      };

    const controller = open();
    await controller.start();
    expect(controller.getState().toast).toMatchObject({
      message: '1 picture file is missing; its prompt shows "No image"',
      tone: 'failure',
    });
    const shown = controller.getState().prompts.find((prompt) => prompt.id === 'i')!;
    expect(isMissingPicture(shown.image)).toBe(true);

    expect(await controller.toggleFavorite('i')).toBe(true);
    expect((await stored()).missingPictures).toBe(1);

    expect(await controller.duplicate(shown)).toBe(true);
    const copy = controller.getState().prompts[0]!;
    expect(copy).toMatchObject({ id: 'g1', title: 'Still (Copy)', image: null });

    const edited = controller.finishDraft({ ...workingCopy(shown), title: 'Edited' });
    expect(edited.image).toBeNull();
    expect(await controller.savePrompt(edited)).toBe(true);
    const after = await stored();
    expect(after.missingPictures).toBeUndefined();
    expect(after.prompts.map((prompt) => [prompt.id, prompt.image ?? null])).toEqual([
      ['g1', null],
      ['i', null],
      ['o', 'data:image/png;base64,b29v'],
    ]);
    expect(after.histories.i).toEqual([expect.objectContaining({ title: 'Still', image: null })]);
  });

  // A backup file is outside input: an id holding NUL is carried whole (its own picture, never
  // that of the id it begins with), and what storage could not take is left out and counted,
  // never truncated and never the end of the whole import.
  it('imports ids whole and leaves out what storage could not take', async () => {
    const { service, open } = hostFixture();
    const controller = open();
    await controller.start();
    const file = new Blob([
      JSON.stringify({
        prompts: [
          { id: 'abc', title: 'Plain', image: 'data:image/png;base64,YWJj' },
          { id: 'abc\u0000x', title: 'With NUL', image: 'data:image/png;base64,bnVs' },
          { id: 'half\uD800', title: 'Half a pair' },
          { id: 'page', title: 'Page', image: 'data:text/html;base64,PHA+' },
        ],
      }),
    ]);
    expect(await controller.importFile(file)).toBe(true);
    expect(controller.getState().toast?.message).toBe(
      'Imported 2 new prompts, 0 folders, 0 templates, 0 style presets; skipped 2 records ' +
        'that can\'t be stored: "Half a pair" (a text that is not valid Unicode), "Page" ' +
        '(a picture that is not an image)',
    );
    const { prompts } = (await service.invoke('load_app_data', {})) as { prompts: Prompt[] };
    expect(prompts.map(({ id, image }) => [id, image])).toEqual([
      ['abc', 'data:image/png;base64,YWJj'],
      ['abc\u0000x', 'data:image/png;base64,bnVs'],
    ]);
    const shown = controller.getState().prompts.map((prompt) => pictureUrlParts(prompt.image!).id);
    expect(shown).toEqual(['abc', 'abc\u0000x']);
  });

  it('stores the pictures in batches, the list once, and every picture as the URL of its file', async () => {
    const { open, count } = hostFixture();
    const controller = open();
    await controller.start();
    const pictured = ['p', 'q', 'r'].map((id) => ({
      id,
      title: id.toUpperCase(),
      image: `data:image/png;base64,${btoa(id.repeat(90))}`,
    }));
    const file = new Blob([JSON.stringify({ prompts: [...pictured, { id: 's' }, pictured[0]] })]);
    expect(await controller.importFile(file)).toBe(true);
    expect(controller.getState().toast?.message).toMatch(/^Imported 4 new prompts/);

    // The pictures went to storage as bytes, a batch at a time; the new records once, at the end;
    // and the page holds only each picture's URL.
    expect(count('POST /changes')).toBe(4);
    expect(count('put_prompts') + count('save_prompts')).toBe(0);
    const state = controller.getState().prompts;
    expect(state.map((prompt) => prompt.id)).toEqual(['p', 'q', 'r', 's']);
    for (const [at, { id }] of pictured.entries()) {
      expect(pictureUrlParts(state[at]!.image!)).toEqual({ id, kind: 'image', type: 'image/png' });
    }

    // The same as a fresh start shows, and nothing to send again.
    const fresh = open();
    await fresh.start();
    expect(fresh.getState().prompts).toEqual(state);
    // A star is one request, which sends no picture.
    expect(await controller.rate('q', 5)).toBe(true);
    expect(count('POST /changes')).toBe(5);
  });
});

/** Waits, a few turns of the event loop at most, until the condition holds. */
async function waitUntil(condition: () => boolean): Promise<void> {
  for (let turn = 0; turn < 100 && !condition(); turn++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  expect(condition()).toBe(true);
}
