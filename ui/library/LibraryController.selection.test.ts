import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import type { GzipEngine } from '../formats/gzip';
import { fflateGzip } from '../formats/gzip';
import { decodeShareCode } from '../formats/shareCode';
import { createLibraryController } from './LibraryController';
import { fixture, started, START_TIME } from './testing/controllerFixture';

const prompt = (id: string, fields: Partial<Prompt> = {}): Prompt => ({
  id,
  type: 'image',
  title: id,
  createdAt: `2026-01-0${id.length}T00:00:00.000Z`,
  ...fields,
});

// Library order a, b, c, d, e; the grid sorts newest first by createdAt.
const LIBRARY = [
  prompt('a', { title: 'Apple', createdAt: '2026-01-01T00:00:00.000Z' }),
  prompt('b', { title: 'Banana', createdAt: '2026-01-05T00:00:00.000Z', type: 'video' }),
  prompt('c', {
    title: 'Cherry',
    createdAt: '2026-01-03T00:00:00.000Z',
    image: 'data:image/png;base64,Yw==',
  }),
  prompt('d', { title: 'Date', createdAt: '2026-01-02T00:00:00.000Z', type: 'video' }),
  prompt('e', { title: 'Elder', createdAt: '2026-01-04T00:00:00.000Z' }),
];

async function selecting(...ids: string[]) {
  const fix = await started({
    'qb-prompts-meta': LIBRARY,
    'qb-img:c': 'data:image/png;base64,Yw==',
  });
  fix.controller.toggleSelectionMode();
  for (const id of ids) fix.controller.toggleSelected(id);
  return fix;
}

describe('selection mode', () => {
  it('starts and ends with an empty selection, kept in the order of selecting', async () => {
    const { controller } = await selecting('e', 'a', 'c', 'a', 'b');
    expect([...controller.getState().selectedIds]).toEqual(['e', 'c', 'b']);
    controller.toggleSelectionMode();
    expect(controller.getState().selectionMode).toBe(false);
    expect(controller.getState().selectedIds.size).toBe(0);
    controller.toggleSelected('a');
    controller.toggleSelectionMode();
    expect(controller.getState().selectedIds.size).toBe(0);
  });

  it('moves every selected prompt, hidden ones too, and says where', async () => {
    const { controller, storage } = await selecting('a', 'b', 'c', 'd', 'e');
    controller.setSearchText('apple');
    expect(controller.derived().visiblePrompts).toHaveLength(1);
    expect(await controller.moveSelection('food')).toBe(true);

    const state = controller.getState();
    expect(state.prompts.every((stored) => stored.folder === 'food')).toBe(true);
    expect((storage.get('qb-prompts-meta') as Prompt[]).map((stored) => stored.folder)).toEqual(
      Array(5).fill('food'),
    );
    expect(state.toast?.message).toBe('Moved 5 prompts to Food & Drinks');
    expect(state.selectionMode).toBe(false);
  });

  it.each([
    ['', 'Moved 1 prompt to Uncategorized'],
    ['gone-folder', 'Moved 1 prompt to gone-folder'],
  ])('names the folder %j as %j', async (folder, message) => {
    const { controller } = await selecting('a');
    await controller.moveSelection(folder);
    expect(controller.getState().toast?.message).toBe(message);
  });

  it('keeps the mode when a move cannot be stored', async () => {
    const { controller, storage } = await selecting('a');
    storage.failWith = () => 'busy';
    expect(await controller.moveSelection('food')).toBe(false);
    expect(controller.getState().selectionMode).toBe(true);
    expect(controller.getState().toast?.message).toBe("Couldn't move the prompts: busy");
  });
});

describe('CSV export', () => {
  it('takes the selected prompts that are visible, in visible order', async () => {
    const { controller, downloads } = await selecting('a', 'c', 'e');
    controller.setSearchText('e'); // Apple, Cherry, Elder match; Banana and Date do not.
    controller.setTypeFilter('image');
    controller.toggleSelected('a');
    controller.setSearchText('r'); // Cherry, Elder

    expect(await controller.exportCsv()).toBe(true);
    expect(downloads).toHaveLength(1);
    expect(downloads[0]?.name).toMatch(/^lumicrate-images-\d{4}-\d{2}-\d{2}\.csv$/);
    expect(downloads[0]?.type).toBe('text/csv');
    expect(downloads[0]?.text.split('\n').map((line) => line.split(',')[0])).toEqual([
      'title',
      'Elder',
      'Cherry',
    ]);
    expect(controller.getState().toast?.message).toBe('Exported 2 image prompts as CSV');
    expect(controller.getState().selectionMode).toBe(false);
  });

  it('takes every visible prompt when none is selected, not the whole library', async () => {
    const { controller, downloads } = await selecting();
    controller.setSearchText('an'); // Banana only
    await controller.exportCsv();
    expect(downloads[0]?.text.split('\n')).toHaveLength(2);
    expect(downloads[0]?.name).toMatch(/^lumicrate-videos-/);
    expect(controller.getState().toast?.message).toBe('Exported 1 video prompt as CSV');
  });

  it.each([
    [['a', 'b', 'c'], 'Exported 2 image + 1 video prompts as CSV'],
    [['b', 'd'], 'Exported 2 video prompts as CSV'],
    [['a'], 'Exported 1 image prompt as CSV'],
  ])('reports %j as %j', async (ids, message) => {
    const { controller } = await selecting(...ids);
    await controller.exportCsv();
    expect(controller.getState().toast?.message).toBe(message);
  });

  it('refuses an export of nothing and stays in selection mode', async () => {
    const { controller, downloads } = await selecting('a');
    controller.setSearchText('zzz');
    expect(await controller.exportCsv()).toBe(false);
    expect(downloads).toEqual([]);
    expect(controller.getState().toast?.message).toBe('Nothing to export');
    expect(controller.getState().selectionMode).toBe(true);
  });
});

describe('pack export', () => {
  it.each([
    ['an image prompt with a picture', ['e', 'c'], 'Exported 2 prompts (images excluded)'],
    ['prompts without pictures', ['a'], 'Exported 1 prompt'],
  ])('of %s', async (_, ids, message) => {
    const { controller, downloads } = await selecting(...ids);
    expect(await controller.exportPack()).toBe(true);
    const pack = JSON.parse(downloads[0]?.text ?? '') as { count: number; prompts: Prompt[] };
    expect(pack.count).toBe(ids.length);
    // Library order, not the order of selecting; never a picture.
    expect(pack.prompts.map((stored) => stored.id)).toEqual([...ids].sort());
    expect(pack.prompts.some((stored) => 'image' in stored)).toBe(false);
    expect(downloads[0]?.name).toMatch(/^prompt-pack-\d{4}-\d{2}-\d{2}\.lumicrate$/);
    expect(controller.getState().toast?.message).toBe(message);
    expect(controller.getState().selectionMode).toBe(false);
  });

  it('says pictures were left out when only a video frame was', async () => {
    const framed = prompt('f', { type: 'video', startFrame: 'data:image/png;base64,Zg==' });
    const { controller } = await started({
      'qb-prompts-meta': [framed],
      'qb-img-start:f': 'data:image/png;base64,eA==',
    });
    controller.toggleSelectionMode();
    controller.toggleSelected('f');
    await controller.exportPack();
    expect(controller.getState().toast?.message).toBe('Exported 1 prompt (images excluded)');
  });
});

describe('share code', () => {
  it('copies a code of the selection in library order', async () => {
    const { controller, clipboard } = await selecting('c', 'a');
    expect(await controller.shareCode()).toBe(true);
    expect(controller.getState().toast?.message).toBe('Share code copied to clipboard');
    expect(controller.getState().selectionMode).toBe(false);
    const { image: _picture, ...cherry } = LIBRARY[2]!;
    expect(await decodeShareCode(clipboard.text ?? '')).toEqual({
      ok: true,
      prompts: [LIBRARY[0], cherry],
    });
  });

  it('shows the code in the dialog when the clipboard refuses', async () => {
    const { controller, clipboard } = await selecting('a');
    clipboard.refuse = true;
    expect(await controller.shareCode()).toBe(false);
    const state = controller.getState();
    expect(state.shareCodeText).toMatch(/^QB1:/);
    expect(state.toast?.message).toBe('Clipboard unavailable — copy the code manually');
    expect(state.selectionMode).toBe(false);
  });

  it('reports a code that cannot be made', async () => {
    const broken: GzipEngine = {
      ...fflateGzip,
      gzip: () => Promise.reject(new Error('no memory')),
    };
    const { storage, clipboard } = fixture({ 'qb-prompts-meta': LIBRARY });
    const controller = createLibraryController({
      storage,
      now: () => START_TIME,
      newId: () => 'x',
      clipboard,
      download: () => {},
      compare: new Intl.Collator('en').compare,
      gzip: broken,
    });
    await controller.start();
    controller.toggleSelectionMode();
    controller.toggleSelected('a');
    expect(await controller.shareCode()).toBe(false);
    expect(controller.getState().toast?.message).toBe('Failed to generate share code');
    expect(controller.getState().selectionMode).toBe(false);
    expect(clipboard.text).toBeUndefined();
  });
});

describe('QR code', () => {
  it('opens on the prompt selected first', async () => {
    const { controller } = await selecting('d', 'a');
    expect(controller.showQrCode()).toBe(true);
    expect(controller.getState().qrPrompt?.id).toBe('d');
    expect(controller.getState().selectionMode).toBe(false);
  });

  it('does nothing when that prompt is gone', async () => {
    const { controller } = await selecting('gone');
    expect(controller.showQrCode()).toBe(false);
    expect(controller.getState().qrPrompt).toBeNull();
    expect(controller.getState().selectionMode).toBe(true);
  });
});
