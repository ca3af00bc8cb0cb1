import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';

import { legacyStore, type LegacyStore } from './legacyStore';
import { pictureUrlParts } from './LibrarySource';
import { StorageFacade } from './StorageFacade';
import { FakeStorageService } from './testing/FakeStorageService';

/** A legacy store in a database of its own. */
function freshLegacyStore(): LegacyStore {
  const factory = new IDBFactory();
  return legacyStore(() => factory);
}

function setup(options: { migrated?: boolean; legacy?: LegacyStore } = {}) {
  const service = new FakeStorageService();
  service.migrated = options.migrated ?? true;
  const legacy = options.legacy ?? freshLegacyStore();
  const console = { error: vi.fn() };
  const facade = new StorageFacade({ channel: () => service.invoke, legacyStore: legacy, console });
  return { service, legacy, console, facade };
}

/** A legacy store that counts its reads. */
function countingStore(): LegacyStore & { reads: number } {
  const inner = freshLegacyStore();
  const store = {
    reads: 0,
    get<T>(key: string, fallback: T) {
      store.reads += 1;
      return inner.get(key, fallback);
    },
    put: inner.put,
    delete: inner.delete,
  };
  return store;
}

describe('StorageFacade start-up', () => {
  it('migrates once and loads the library once for concurrent first loads', async () => {
    const { service, facade } = setup({ migrated: false });
    await service.invoke('save_folders', { folders: [{ id: 'kept', name: 'Kept' }] });
    const loads = await Promise.all(
      ['qb-folders', 'qb-sort', 'qb-templates', 'qb-styles', 'qb-prompts-meta'].map((key) =>
        facade.load(key, 'fallback'),
      ),
    );
    expect(service.calls.map((call) => call.name)).toEqual([
      'save_folders',
      'get_migration_status',
      'import_legacy_indexeddb',
      'load_app_data',
    ]);
    // The empty legacy store imported nothing but the default sort order.
    expect(service.calls[2]?.args).toEqual({
      data: {
        prompts: [],
        folders: [],
        templates: [],
        stylePresets: [],
        preferences: { sortBy: 'newest' },
        histories: {},
      },
    });
    expect(loads).toEqual(['fallback', 'newest', [], [], []]);
  });

  it('reads nothing from the legacy store once the service says it migrated', async () => {
    const legacy = countingStore();
    const { service, facade } = setup({ migrated: true, legacy });
    await facade.load('qb-sort', 'newest');
    expect(facade.fallback).toBeUndefined();
    expect(legacy.reads).toBe(0);
    expect(service.count('import_legacy_indexeddb')).toBe(0);
  });

  it('imports image and video prompts with their pictures and histories', async () => {
    const legacy = freshLegacyStore();
    const entries: [string, unknown][] = [
      [
        'qb-prompts-meta',
        [
          { id: 'i', type: 'image', title: 'Cat' },
          { id: 'v', type: 'video' },
        ],
      ],
      ['qb-img:i', 'data:image/png;base64,SQ=='],
      ['qb-img-start:v', 'data:image/png;base64,Uw=='],
      ['qb-img-ref:v', 'data:image/png;base64,Ug=='],
      ['qb-img:v', 'data:image/png;base64,IGNORED'],
      ['qb-history:v', [{ id: 'v', savedAt: '2024-01-01T00:00:00.000Z' }]],
      ['qb-history:i', []],
      ['qb-folders', [{ id: 'f', name: 'F' }]],
      ['qb-styles', 'not a list'],
      ['qb-sort', 'alpha'],
      ['qb-last-backup', ''],
    ];
    for (const [key, value] of entries) await legacy.put(key, value);
    const { service, facade } = setup({ migrated: false, legacy });

    await facade.load('qb-sort', 'newest');

    expect(service.calls.find((call) => call.name === 'import_legacy_indexeddb')?.args).toEqual({
      data: {
        prompts: [
          { id: 'i', type: 'image', title: 'Cat', image: 'data:image/png;base64,SQ==' },
          {
            id: 'v',
            type: 'video',
            startFrame: 'data:image/png;base64,Uw==',
            endFrame: null,
            referenceImage: 'data:image/png;base64,Ug==',
          },
        ],
        folders: [{ id: 'f', name: 'F' }],
        templates: [],
        stylePresets: [],
        preferences: { sortBy: 'alpha' },
        histories: { v: [{ id: 'v', savedAt: '2024-01-01T00:00:00.000Z' }] },
      },
    });
    // The legacy store is never cleared: it stays the page's fallback.
    expect(await legacy.get('qb-img:i', null)).toBe('data:image/png;base64,SQ==');
  });

  it.each([
    ['the status command fails', 'get_migration_status', undefined],
    ['the import fails', 'import_legacy_indexeddb', undefined],
    ['the legacy prompt list is not a list', undefined, { broken: true }],
  ])('refuses every call until retried when %s', async (_, failing, storedMeta) => {
    const { service, legacy, console, facade } = setup({ migrated: false });
    if (failing !== undefined) service.failures.set(failing, 'database is locked');
    if (storedMeta !== undefined) await legacy.put('qb-prompts-meta', storedMeta);
    await legacy.put('qb-sort', 'rating');

    const message = failing !== undefined ? 'database is locked' : expect.any(String);
    await expect(facade.load('qb-sort', 'newest')).rejects.toThrow();
    await expect(facade.save('qb-folders', [])).rejects.toThrow();
    await expect(facade.remove('qb-img:p')).rejects.toThrow();

    expect(console.error).toHaveBeenCalledTimes(1);
    expect(console.error.mock.calls[0]?.[0]).toBe('SQLite migration unavailable:');
    expect(facade.failure).toEqual(message);
    expect(facade.fallback).toBeUndefined();
    expect(service.count('load_app_data') + service.count('save_folders')).toBe(0);
    expect(service.count('get_migration_status')).toBe(1);
    // Nothing went to the browser store in the database's place.
    expect(await legacy.get('qb-folders', null)).toBeNull();

    // Once the cause is gone, a retry runs the migration step again.
    service.failures.clear();
    await legacy.put('qb-prompts-meta', []);
    facade.retry();
    expect(await facade.load('qb-sort', 'newest')).toBe('rating');
    expect(facade.failure).toBeUndefined();
    expect(service.count('get_migration_status')).toBe(2);
  });

  it('uses the legacy store without a command channel', async () => {
    const legacy = freshLegacyStore();
    const facade = new StorageFacade({ legacyStore: legacy });
    expect(await facade.load('qb-sort', 'newest')).toBe('newest');
    expect(facade.fallback).toEqual({ cause: 'no-host' });
    await facade.save('qb-sort', 'oldest');
    expect(await legacy.get('qb-sort', null)).toBe('oldest');
    expect(await facade.load('qb-sort', 'newest')).toBe('oldest');
    await facade.remove('qb-sort');
    expect(await legacy.get('qb-sort', null)).toBeNull();
  });
});

describe('StorageFacade reads and writes', () => {
  it('answers each key from the library bundle by its own rule', async () => {
    const { service, facade } = setup();
    const commands: [string, Record<string, unknown>][] = [
      ['save_folders', { folders: [] }],
      ['save_templates', { templates: [] }],
      ['save_preference', { key: 'sortBy', value: null }],
      ['save_prompts', { prompts: [{ id: 'p', type: 'video', title: 'T' }, { id: 'q' }] }],
      ['save_prompt_asset', { promptId: 'p', kind: 'startFrame', dataUrl: 'data:,s' }],
      ['save_prompt_asset', { promptId: 'gone', kind: 'image', dataUrl: 'data:,g' }],
      ['save_prompt_history', { promptId: 'p', history: [{ id: 'p', savedAt: 'then' }] }],
    ];
    for (const [name, args] of commands) await service.invoke(name, args);

    const table: [string, unknown, unknown][] = [
      ['qb-folders', null, null],
      ['qb-templates', null, []],
      ['qb-styles', 'dflt', []],
      ['qb-sort', 'newest', null],
      ['qb-last-backup', 'never', 'never'],
      ['qb-prompts-meta', 'unused', [{ id: 'p', type: 'video', title: 'T' }, { id: 'q' }]],
      ['qb-img-start:p', null, 'data:,s'],
      ['qb-img-end:p', 'none', 'none'],
      ['qb-img:gone', 'unknown id', 'unknown id'],
      ['qb-history:p', [], [{ id: 'p', savedAt: 'then' }]],
      ['qb-history:q', 'none', 'none'],
      ['qb-history:constructor', [], []],
      ['qb-unknown', 7, 7],
    ];
    const loaded = await Promise.all(table.map(([key, fallback]) => facade.load(key, fallback)));
    expect(loaded).toEqual(table.map(([, , expected]) => expected));
    expect(service.count('load_app_data')).toBe(1);
  });

  it.each([
    ['qb-prompts-meta', [{ id: 'p' }], [['save_prompts', { prompts: [{ id: 'p' }] }]]],
    ['qb-styles', [], [['save_style_presets', { stylePresets: [] }]]],
    ['qb-last-backup', 'now', [['save_preference', { key: 'lastBackup', value: 'now' }]]],
    [
      'qb-history:p',
      [{ savedAt: 's' }],
      [['save_prompt_history', { promptId: 'p', history: [{ savedAt: 's' }] }]],
    ],
    [
      'qb-img-ref:p',
      'data:,r',
      [['save_prompt_asset', { promptId: 'p', kind: 'referenceImage', dataUrl: 'data:,r' }]],
    ],
    ['qb-other', 'x', []],
  ])('saves %s with its command', async (key, value, expected) => {
    const { service, facade } = setup();
    await facade.save(key, value);
    expect(service.calls.slice(1).map((call) => [call.name, call.args])).toEqual(expected);
  });

  it.each([
    ['qb-history:p', [['save_prompt_history', { promptId: 'p', history: [] }]]],
    ['qb-img-end:p', [['remove_prompt_asset', { promptId: 'p', kind: 'endFrame' }]]],
    ['qb-folders', []],
    ['qb-sort', []],
  ])('removes %s', async (key, expected) => {
    const { service, facade } = setup();
    await facade.remove(key);
    expect(service.calls.slice(1).map((call) => [call.name, call.args])).toEqual(expected);
  });

  it('keeps its copy of the library true after writes, and loads it again only when unsure', async () => {
    const { service, facade } = setup();
    await facade.load('qb-folders', null);
    await facade.load('qb-sort', null);
    expect(service.count('load_app_data')).toBe(1);

    await facade.save('qb-sort', 'rating');
    await facade.save('qb-history:p', [{ savedAt: '2026-01-01T00:00:00.000Z', title: 'Old' }]);
    expect(await facade.load('qb-sort', null)).toBe('rating');
    expect(await facade.load('qb-history:p', [])).toEqual([
      { savedAt: '2026-01-01T00:00:00.000Z', title: 'Old' },
    ]);

    await expect(facade.save('qb-folders', 'not a list')).rejects.toBe(
      'invalid args: `folders` must be array',
    );
    service.failures.set('remove_prompt_asset', 'disk full');
    await expect(facade.remove('qb-img:p')).rejects.toBe('disk full');
    await facade.remove('qb-folders');
    expect(await facade.load('qb-history:p', [])).toHaveLength(1);
    expect(service.count('load_app_data')).toBe(1);

    // Two writes at once may take effect in either order: the copy is loaded again.
    await Promise.all([facade.save('qb-sort', 'alpha'), facade.save('qb-templates', [])]);
    expect(await facade.load('qb-sort', null)).toBe('alpha');
    expect(service.count('load_app_data')).toBe(2);

    // An entry without its time is stamped by the service with its clock.
    await facade.save('qb-history:p', [{ title: 'No time' }]);
    await facade.load('qb-sort', null);
    expect(service.count('load_app_data')).toBe(3);
  });

  it('refuses every call after a failed load until retried', async () => {
    const { service, legacy, console, facade } = setup();
    await service.invoke('save_preference', { key: 'sortBy', value: 'alpha' });
    service.failures.set('load_app_data', 'no such table: prompts');

    const loads = await Promise.allSettled([
      facade.load('qb-sort', 'newest'),
      facade.load('qb-x', 1),
    ]);
    expect(loads.map((load) => load.status)).toEqual(['rejected', 'rejected']);
    expect(console.error.mock.calls).toEqual([['SQLite load error:', 'no such table: prompts']]);
    expect(facade.failure).toBe('no such table: prompts');

    const sent = service.calls.length;
    await expect(facade.save('qb-prompts-meta', [{ id: 'p' }])).rejects.toThrow(
      'no such table: prompts',
    );
    expect(service.calls.length).toBe(sent);
    expect(await legacy.get('qb-prompts-meta', null)).toBeNull();

    service.failures.clear();
    facade.retry();
    expect(await facade.load('qb-sort', 'newest')).toBe('alpha');
    await facade.save('qb-prompts-meta', [{ id: 'p' }]);
    expect(service.count('save_prompts')).toBe(1);
  });
});

describe('StorageFacade over a library index', () => {
  const PNG = 'data:image/png;base64,iVBORw0KGgo=';
  const JPG = 'data:image/jpg;base64,/9j/4AAQ';

  async function indexed() {
    const service = new FakeStorageService();
    service.migrated = true;
    await service.invoke('save_prompts', { prompts: [{ id: 'p', title: 'P' }, { id: 'q' }] });
    await service.invoke('save_prompt_asset', { promptId: 'p', kind: 'image', dataUrl: PNG });
    await service.invoke('save_prompt_asset', { promptId: 'q', kind: 'startFrame', dataUrl: JPG });
    await service.invoke('save_prompt_history', {
      promptId: 'p',
      history: [{ id: 'p', title: 'old', image: PNG, savedAt: '2026-01-01T00:00:00.000Z' }],
    });
    const source = service.librarySource();
    const facade = new StorageFacade({
      channel: () => service.invoke,
      legacyStore: freshLegacyStore(),
      console: { error: vi.fn() },
      source,
    });
    const pictureUrl = (await facade.load<string>('qb-img:p', '')) as string;
    service.calls.length = 0;
    return { service, source, facade, pictureUrl };
  }

  it('starts from the index: pictures as URLs, each history read when wanted', async () => {
    const { service, source, facade, pictureUrl } = await indexed();
    expect(pictureUrl).toMatch(/^\/pictures\?id=p&kind=image&type=image%2Fpng&v=/);
    expect(await facade.load('qb-img-start:q', null)).toMatch(/^\/pictures\?id=q&kind=startFrame/);
    expect(await facade.load('qb-history:p', [])).toEqual([
      { id: 'p', title: 'old', image: PNG, savedAt: '2026-01-01T00:00:00.000Z' },
    ]);
    expect(await facade.load('qb-history:q', 'none')).toBe('none');
    expect(source.reads).toEqual(['index', 'history p', 'history q']);
    expect(service.count('load_app_data')).toBe(0);
  });

  it('sends no picture back unchanged, and a picture of another prompt as its own data URL', async () => {
    const { service, facade, pictureUrl } = await indexed();
    await facade.save('qb-img:p', pictureUrl);
    expect(service.calls).toEqual([]);

    const otherUrl = (await facade.load<string>('qb-img-start:q', '')) as string;
    await facade.save('qb-img:copy', pictureUrl);
    await facade.save('qb-img-ref:copy', otherUrl);
    expect(service.calls.map((call) => call.args)).toEqual([
      { promptId: 'copy', kind: 'image', dataUrl: PNG },
      { promptId: 'copy', kind: 'referenceImage', dataUrl: JPG },
    ]);
  });

  it('knows a picture it stored by a new URL of its file, which sends nothing', async () => {
    const { service, source, facade, pictureUrl } = await indexed();
    const replaced = 'data:image/webp;charset=x;base64,UklGRg==';
    await facade.save('qb-img:p', replaced);
    const stored = (await facade.load<string>('qb-img:p', '')) as string;
    expect(pictureUrlParts(stored)).toEqual({ id: 'p', kind: 'image', type: 'image/webp' });
    // A new version, so an answer kept for the earlier picture is not taken for this one.
    expect(stored).not.toBe(pictureUrl);
    expect(await source.picture(stored)).toEqual(new Uint8Array([82, 73, 70, 70]));

    await facade.save('qb-img:p', stored);
    expect(await facade.withPictureData({ image: stored })).toEqual({
      image: 'data:image/webp;base64,UklGRg==',
    });
    expect(service.calls.map((call) => call.name)).toEqual(['save_prompt_asset']);
    expect(source.reads.filter((read) => read === 'index')).toHaveLength(1);
  });

  it('keeps whole pictures in history and in records made for export', async () => {
    const { service, source, facade, pictureUrl } = await indexed();
    await facade.save('qb-history:p', [
      { id: 'p', image: pictureUrl, savedAt: '2026-02-01T00:00:00.000Z' },
    ]);
    expect(service.calls[0]?.args).toEqual({
      promptId: 'p',
      history: [{ id: 'p', image: PNG, savedAt: '2026-02-01T00:00:00.000Z' }],
    });
    // A history write leaves the copy of the index in use, and the history it stored is known.
    expect(await facade.load('qb-history:p', [])).toEqual([
      { id: 'p', image: PNG, savedAt: '2026-02-01T00:00:00.000Z' },
    ]);
    expect(source.reads.filter((read) => read.startsWith('history'))).toEqual([]);

    const record = { id: 'p', title: 'P', image: pictureUrl, startFrame: null };
    expect(await facade.withPictureData(record)).toEqual({ ...record, image: PNG });
    const plain = { id: 'x', image: PNG };
    expect(await facade.withPictureData(plain)).toBe(plain);

    const frame = { id: 'q', startFrame: await facade.load<string>('qb-img-start:q', '') };
    await service.invoke('remove_prompt_asset', { promptId: 'q', kind: 'startFrame' });
    await expect(facade.withPictureData(frame)).rejects.toThrow(
      'a stored picture could not be read',
    );
  });

  it('answers the history it stored last as the service would, and reads any other', async () => {
    const { service, source, facade } = await indexed();
    const historyReads = () => source.reads.filter((read) => read.startsWith('history'));
    const entry = (title: string, savedAt: string) => ({ id: 'p', title, savedAt });
    const later = entry('later', '2026-03-01T00:00:00.000Z');
    const earlier = entry('earlier', '2026-02-01T00:00:00.000Z');
    // Out of order and one time twice: kept newest first, the later of the two, as the service
    // keeps them.
    await facade.save('qb-history:p', [earlier, later, { ...earlier, title: 'replaced' }]);
    expect(await facade.load('qb-history:p', [])).toEqual([
      later,
      { ...earlier, title: 'replaced' },
    ]);
    expect(historyReads()).toEqual([]);

    // Another prompt's history is read; so is this one once a save of it failed.
    await facade.load('qb-history:q', []);
    service.failures.set('save_prompt_history', 'disk full');
    await expect(facade.save('qb-history:p', [later])).rejects.toThrow('disk full');
    service.failures.clear();
    await facade.load('qb-history:p', []);
    // An entry the service stamps with its clock cannot be known here.
    await facade.save('qb-history:p', [{ id: 'p', title: 'no time' }]);
    await facade.load('qb-history:p', []);
    expect(historyReads()).toEqual(['history q', 'history p', 'history p']);
  });

  it('reads a picture once for the versions that keep it, and again once it is replaced', async () => {
    const { source, facade, pictureUrl } = await indexed();
    const pictureReads = () => source.reads.filter((read) => read.startsWith('picture'));
    const version = { id: 'p', image: pictureUrl };
    expect(await facade.withPictureData(version)).toEqual({ id: 'p', image: PNG });
    expect(await facade.withPictureData(version)).toEqual({ id: 'p', image: PNG });
    expect(pictureReads()).toHaveLength(1);

    await facade.save('qb-img:p', JPG);
    const replaced = (await facade.load<string>('qb-img:p', '')) as string;
    expect(await facade.withPictureData({ id: 'p', image: replaced })).toEqual({
      id: 'p',
      image: JPG,
    });
    expect(pictureReads()).toHaveLength(2);
  });

  it('refuses every call when the index cannot be read, with its message', async () => {
    const service = new FakeStorageService();
    service.migrated = true;
    const failing = {
      ...service.librarySource(),
      index: () => Promise.reject(new Error('database is locked')),
    };
    const facade = new StorageFacade({
      channel: () => service.invoke,
      legacyStore: freshLegacyStore(),
      console: { error: vi.fn() },
      source: failing,
    });
    await expect(facade.load('qb-folders', null)).rejects.toThrow('database is locked');
    expect(facade.failure).toBe('database is locked');
    await expect(facade.save('qb-sort', 'newest')).rejects.toThrow('database is locked');
  });
});
