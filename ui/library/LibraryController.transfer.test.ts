import { describe, expect, it, vi } from 'vitest';

import { DEFAULT_FOLDERS } from '../model/catalogues';
import type { Folder, Prompt } from '../model/records';
import { BACKUP_INTERVAL_MS } from './transfer';
import { fixture, started, storedIds, START_TIME } from './testing/controllerFixture';

const a: Prompt = { id: 'a', title: 'A', image: 'data:image/png;base64,YQ==' };
const b: Prompt = { id: 'b', title: 'B' };
const stored = {
  'qb-prompts-meta': [{ id: 'a', title: 'A' }, b],
  'qb-img:a': 'data:image/png;base64,YQ==',
};
const iso = (time: number) => new Date(time).toISOString();

const fileOf = (content: unknown) => new Blob([JSON.stringify(content)]);

describe('daily backup', () => {
  it.each([
    ['never made', undefined, true],
    ['exactly a day old', iso(START_TIME - BACKUP_INTERVAL_MS), false],
    ['a day and a millisecond old', iso(START_TIME - BACKUP_INTERVAL_MS - 1), true],
    ['an hour old', iso(START_TIME - 3_600_000), false],
    ['unreadable', 'yesterday', true],
  ])('at start-up when the last one was %s', async (_, last, expected) => {
    const library: Record<string, unknown> = { ...stored };
    if (last !== undefined) library['qb-last-backup'] = last;
    const { controller, storage, downloads } = fixture(library);
    await controller.start();

    expect(downloads.length).toBe(expected ? 1 : 0);
    expect(storage.get('qb-last-backup')).toBe(expected ? iso(START_TIME) : last);
    expect(controller.getState().toast?.message).toBe(
      expected ? 'Daily backup saved to Downloads' : undefined,
    );
  });

  it('writes the library just loaded, with the default folders when none are stored', async () => {
    const { controller, downloads } = fixture({ ...stored, 'qb-sort': 'alpha' });
    await controller.start();
    const file = downloads[0];
    expect(file?.name).toMatch(/^lumicrate-backup-\d{4}-\d{2}-\d{2}\.json$/);
    expect(file?.type).toBe('application/json');
    const backup = JSON.parse(file?.text ?? '') as Record<string, unknown>;
    expect(Object.keys(backup)).toEqual([
      'version',
      'exportedAt',
      'prompts',
      'folders',
      'templates',
      'stylePresets',
      'sortBy',
    ]);
    expect(backup.prompts).toEqual([a, { ...b, image: null }]);
    expect((backup.folders as Folder[]).map((folder) => folder.id)).toEqual(
      DEFAULT_FOLDERS.slice(2).map((folder) => folder.id),
    );
    expect(backup.sortBy).toBe('alpha');
  });

  it('says how many pictures the host found missing and left out', async () => {
    const { controller, storage, missingPictures } = fixture(stored);
    missingPictures.count = 2;
    await controller.start();
    expect(controller.getState().toast).toMatchObject({
      message: 'Daily backup saved to Downloads; 2 pictures were missing',
      tone: 'failure',
    });
    expect(storage.get('qb-last-backup')).toBe(iso(START_TIME));
  });

  it.each([
    [
      { trashed: 2, left: 0 },
      0,
      'Daily backup saved to Downloads; 2 older backups moved to the trash',
      'success',
    ],
    [
      { trashed: 1, left: 0 },
      1,
      'Daily backup saved to Downloads; 1 picture was missing; 1 older backup moved to the trash',
      'failure',
    ],
    [
      { trashed: 1, left: 1, error: 'Trash is full' },
      0,
      "Daily backup saved to Downloads; 1 older backup moved to the trash; couldn't move 1 older backup to the trash: Trash is full",
      'failure',
    ],
    [{ trashed: 0, left: 0 }, 0, 'Daily backup saved to Downloads', 'success'],
  ])('says what became of older backups: %j', async (rotated, missing, message, tone) => {
    const fix = fixture(stored);
    fix.rotation.value = rotated;
    fix.missingPictures.count = missing;
    await fix.controller.start();
    expect(fix.downloads[0]).toMatchObject({ dailyBackup: true });
    expect(fix.controller.getState().toast).toMatchObject({ message, tone });
  });

  it('writes nothing for an empty library', async () => {
    const { controller, storage, downloads } = fixture();
    await controller.start();
    expect(downloads).toEqual([]);
    expect(storage.values.has('qb-last-backup')).toBe(false);
  });

  it('says it failed, and tries again at the next start', async () => {
    const first = fixture(stored);
    first.failDownloads.on = true;
    await first.controller.start();
    expect(first.controller.getState().toast).toMatchObject({
      message: "Couldn't save the daily backup: download refused",
      tone: 'failure',
    });
    expect(first.storage.values.has('qb-last-backup')).toBe(false);
    expect(first.controller.getState().prompts).toHaveLength(2);

    const second = fixture(Object.fromEntries(first.storage.values));
    await second.controller.start();
    expect(second.downloads).toHaveLength(1);
    expect(second.storage.get('qb-last-backup')).toBe(iso(START_TIME));
  });
});

describe('export all', () => {
  it('downloads the whole library and leaves the backup time alone', async () => {
    const { controller, downloads, storage } = await started(stored);
    expect(await controller.exportAll()).toBe(true);
    expect(downloads[0]?.name).toMatch(/^lumicrate-export-\d{4}-\d{2}-\d{2}\.json$/);
    // An export made by hand is never rotated.
    expect(downloads[0]).not.toHaveProperty('dailyBackup');
    expect(JSON.parse(downloads[0]?.text ?? '').prompts).toEqual([a, { ...b, image: null }]);
    expect(controller.getState().toast?.message).toBe('Data exported');
    expect(storage.calls).toEqual([]);
  });

  it('leaves pictures held by URL to the host, as placeholders no text can pass for', async () => {
    const url = '/pictures?id=a&kind=image&type=image%2Fpng&v=1';
    const { controller, downloads } = await started({ ...stored, 'qb-img:a': url });
    expect(await controller.exportAll()).toBe(true);
    const [file] = downloads;
    expect(file?.pictures?.token).toMatch(/^[0-9a-f]{32}$/);
    expect(file?.pictures?.slots).toEqual([['a', 'image']]);
    const exported = JSON.parse(file?.text ?? '').prompts;
    expect(exported).toEqual([
      { ...a, image: `\u0000${file?.pictures?.token}:0` },
      { ...b, image: null },
    ]);
  });

  it('says how many pictures the host found missing and left out', async () => {
    const { controller, missingPictures } = await started(stored);
    missingPictures.count = 1;
    expect(await controller.exportAll()).toBe(true);
    expect(controller.getState().toast).toMatchObject({
      message: 'Exported 2 prompts; 1 picture was missing',
      tone: 'failure',
    });
  });

  it('says so when the download is refused', async () => {
    const { controller, failDownloads } = await started(stored);
    failDownloads.on = true;
    expect(await controller.exportAll()).toBe(false);
    expect(controller.getState().toast?.message).toBe(
      "Couldn't export the library: download refused",
    );
  });
});

describe('long work', () => {
  it('says what is under way once it has lasted a second, until it ends', async () => {
    const { controller } = await started(stored);
    vi.useFakeTimers();
    try {
      let finish: () => void = () => {};
      const arrived = new Promise<void>((resolve) => (finish = resolve));
      const text = new Blob(['{"prompts": []}']);
      const slowFile = {
        size: text.size,
        slice: (start?: number, end?: number) => ({
          arrayBuffer: async () => {
            await arrived;
            return text.slice(start, end).arrayBuffer();
          },
        }),
      } as unknown as Blob;
      const imported = controller.importFile(slowFile);
      vi.advanceTimersByTime(999);
      expect(controller.getState().working).toBeNull();
      vi.advanceTimersByTime(1);
      expect(controller.getState().working).toBe('Importing…');
      finish();
      expect(await imported).toBe(true);
      expect(controller.getState().working).toBeNull();

      // Quick work never shows it.
      expect(await controller.exportAll()).toBe(true);
      vi.advanceTimersByTime(5000);
      expect(controller.getState().working).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('import file', () => {
  const backup = {
    version: 2,
    prompts: [
      { id: 'b', title: 'B changed' },
      { id: 'c', title: 'C', image: 'data:image/png;base64,Yw==' },
      { id: '' },
    ],
    folders: [
      { id: 'animals', name: 'Beasts', color: '#000000' },
      { id: 'mine', name: 'Mine', color: '#111111' },
    ],
    templates: [{ id: 't', name: 'T', template: 'x' }],
    stylePresets: [],
    sortBy: 'rating',
  };

  it('appends what is new and reports every kind', async () => {
    const { controller, storage } = await started(stored);
    expect(await controller.importFile(fileOf(backup))).toBe(true);

    const state = controller.getState();
    expect(state.prompts.map((prompt) => [prompt.id, prompt.title])).toEqual([
      ['a', 'A'],
      ['b', 'B'],
      ['c', 'C'],
    ]);
    expect(storedIds(storage)).toEqual(['a', 'b', 'c']);
    expect(storage.get('qb-img:c')).toBe('data:image/png;base64,Yw==');
    expect(state.folders.find((folder) => folder.id === 'animals')?.name).toBe('Animals');
    expect(state.folders.at(-1)?.id).toBe('mine');
    expect(state.sortBy).toBe('rating');
    expect(storage.get('qb-sort')).toBe('rating');
    expect(storage.get('qb-styles')).toEqual([]);
    expect(state.toast?.message).toBe(
      'Imported 1 new prompt, 1 folder, 1 template, 0 style presets, sort preference',
    );
    expect(storage.values.has('qb-history:c')).toBe(false);
  });

  it('adds nothing the second time', async () => {
    const { controller } = await started(stored);
    await controller.importFile(fileOf(backup));
    const after = controller.getState().prompts;
    await controller.importFile(fileOf(backup));
    expect(controller.getState().prompts).toEqual(after);
    expect(controller.getState().toast?.message).toBe(
      'Imported 0 new prompts, 0 folders, 0 templates, 0 style presets, sort preference',
    );
  });

  it('takes a pack’s prompts and leaves the rest alone', async () => {
    const { controller, storage } = await started(stored);
    const pack = {
      version: 1,
      format: 'quillbin-pack',
      count: 2,
      prompts: [{ id: 'p' }, { id: 'q' }],
    };
    await controller.importFile(fileOf(pack));
    expect(controller.getState().toast?.message).toBe(
      'Imported 2 new prompts, 0 folders, 0 templates, 0 style presets',
    );
    expect(controller.getState().sortBy).toBe('newest');
    expect(
      storage.calls.filter((call) => !/^(load|save|remove) qb-(prompts|img)/.test(call)),
    ).toEqual([]);
  });

  it('leaves out the records storage could not hold, says which, and imports the rest', async () => {
    const { controller, storage } = await started(stored);
    let deep: unknown = 'bottom';
    for (let level = 0; level < 600; level++) deep = { inner: deep };
    const file = {
      prompts: [
        { id: 'deep', title: 'Deep', extra: deep },
        { id: 'big', title: 'Big', notes: 'x'.repeat(2 * 1024 * 1024) },
        { id: 'c', title: 'C' },
      ],
      templates: [{ id: 't', name: 'Huge', template: 'x'.repeat(2 * 1024 * 1024) }],
    };
    expect(await controller.importFile(fileOf(file))).toBe(true);
    expect(storedIds(storage)).toEqual(['a', 'b', 'c']);
    expect(storage.get('qb-templates')).toEqual([]);
    expect(controller.getState().toast).toEqual({
      message:
        'Imported 1 new prompt, 0 folders, 0 templates, 0 style presets; skipped 3 records ' +
        'that can\'t be stored: "Deep" (nested deeper than 512 levels), "Big" (a text over 1 MiB), ' +
        '"Huge" (a text over 1 MiB)',
      tone: 'failure',
      serial: expect.any(Number),
    });
  });

  it('takes a record repeated within one file once, the first', async () => {
    const { controller, storage } = await started(stored);
    await controller.importFile(fileOf({ prompts: [{ id: 'c', title: 'first' }, { id: 'c' }] }));
    expect(controller.getState().prompts.map((prompt) => prompt.id)).toEqual(['a', 'b', 'c']);
    expect(controller.getState().prompts[2]?.title).toBe('first');
    expect(storedIds(storage)).toEqual(['a', 'b', 'c']);
  });

  it('restores records of the wrong shape, so the window keeps working with them', async () => {
    const { controller, storage } = await started(stored);
    const file = {
      prompts: [
        { id: 'x', tags: 5 },
        { id: 'y', title: 3, tags: ['p', 'q'], rating: 'high' },
      ],
      folders: [{ id: 'f', name: ['odd'], color: 'red' }],
    };
    expect(await controller.importFile(fileOf(file))).toBe(true);
    expect(controller.getState().prompts.slice(2)).toEqual([
      { id: 'x', tags: '5', image: null },
      { id: 'y', title: '3', tags: 'p, q', image: null },
    ]);
    expect(controller.getState().folders.at(-1)).toEqual({ id: 'f', name: '', color: 'red' });
    controller.setSearchText('q');
    expect(controller.derived().visiblePrompts.map((prompt) => prompt.id)).toEqual(['y']);
    controller.askToDeletePrompt('x');
    expect(await controller.confirmDeletion()).toBe(true);
    expect(storedIds(storage)).toEqual(['a', 'b', 'y']);
  });

  it.each([
    ['not JSON', new Blob(['{"prompts": ['])],
    ['without a list of prompts', fileOf({ version: 2, folders: [] })],
    [
      'unreadable',
      {
        size: 10,
        slice: () => {
          throw new Error('gone');
        },
      },
    ],
    [
      'broken after its first prompts',
      new Blob([JSON.stringify({ prompts: [{ id: 'new' }] }).replace(/]}$/, ', {]}')]),
    ],
  ])('refuses a file that is %s', async (_, file) => {
    const { controller, storage } = await started(stored);
    expect(await controller.importFile(file)).toBe(false);
    expect(controller.getState().toast?.message).toBe('Invalid import file');
    expect(storage.calls).toEqual([]);
  });

  it('removes the pictures it stored for a file found broken further on', async () => {
    // Every prompt a batch of its own, so its picture is stored before the fault is read.
    const { controller, storage } = await started(stored, { importBatchBytes: 1 });
    const text = JSON.stringify({ prompts: [{ id: 'new', image: 'data:image/png;base64,bmV3' }] });
    const broken = new Blob([text.replace(/]}$/, ', {]}')]);
    expect(await controller.importFile(broken)).toBe(false);
    expect(controller.getState().toast?.message).toBe('Invalid import file');
    // Stored while the file was read, then removed once it was found broken.
    expect(storage.calls).toContain('save qb-img:new');
    expect(storage.values.has('qb-img:new')).toBe(false);
    expect(storedIds(storage)).toEqual(['a', 'b']);
    expect(controller.getState().prompts.map((prompt) => prompt.id)).toEqual(['a', 'b']);
  });

  it('keeps the steps done before a failure and says what failed', async () => {
    const { controller, storage } = await started(stored);
    storage.failWith = (call) => (call === 'save qb-templates' ? 'disk full' : undefined);
    expect(await controller.importFile(fileOf(backup))).toBe(false);
    const state = controller.getState();
    expect(state.toast?.message).toBe("Couldn't import the file: disk full");
    expect(storedIds(storage)).toEqual(['a', 'b', 'c']);
    expect(state.folders.at(-1)?.id).toBe('mine');
    expect(state.sortBy).toBe('newest');
  });
});

describe('import share code', () => {
  it.each([
    [
      'one of three already there',
      [{ id: 'a' }, { id: 'x' }, { id: 'y' }],
      'Imported 2, skipped 1 duplicate',
    ],
    [
      'records without ids',
      [{ id: 'x' }, { title: 'no id' }, 'text', { id: '' }],
      'Imported 1, skipped 3 duplicates',
    ],
    ['all of them there', [{ id: 'a' }, { id: 'b' }], 'Imported 0, skipped 2 duplicates'],
    ['none there', [{ id: 'x' }], 'Imported 1 prompt'],
    ['a repeat', [{ id: 'x' }, { id: 'x' }], 'Imported 1, skipped 1 duplicate'],
  ])('with %s', async (_, records, message) => {
    const { controller } = await started(stored);
    controller.openShareCodeImport();
    expect(await controller.importShareCode(records)).toBe(true);
    const state = controller.getState();
    expect(state.toast?.message).toBe(message);
    expect(state.shareCodeText).toBeNull();
    expect(new Set(state.prompts.map((prompt) => prompt.id)).size).toBe(state.prompts.length);
  });

  it('keeps the dialog open and says why when storage fails', async () => {
    const { controller, storage } = await started(stored);
    controller.openShareCodeImport();
    storage.failWith = () => 'busy';
    expect(await controller.importShareCode([{ id: 'x' }])).toBe(false);
    expect(controller.getState().shareCodeText).toBe('');
    expect(controller.getState().toast?.message).toBe("Couldn't import the share code: busy");
  });
});
