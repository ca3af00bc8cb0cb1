// A controller wired to fakes: storage in memory, a clock that stands still unless moved, ids
// counted up, a clipboard and a Downloads folder that remember what they got.

import type { BackupRotation } from '../LibraryEnvironment';
import {
  createLibraryController,
  type DownloadFile,
  type LibraryController,
} from '../LibraryController';
import type { LibraryEnvironment } from '../LibraryEnvironment';
import { deepFreeze } from './deepFreeze';
import { MemoryStorage } from './MemoryStorage';

export const START_TIME = Date.parse('2026-03-07T09:41:05.123Z');

export interface Fixture {
  controller: LibraryController;
  storage: MemoryStorage;
  downloads: DownloadFile[];
  clipboard: { text: string | undefined; refuse: boolean; writeText(text: string): Promise<void> };
  clock: { now: number };
  /** Throw from the next downloads. */
  failDownloads: { on: boolean };
  /** How many pictures the next downloads say were missing. */
  missingPictures: { count: number };
  /** What the next daily backups say became of older ones. */
  rotation: { value: BackupRotation | undefined };
}

/** The environment's optional services a test may give. */
type FixtureOptions = Pick<LibraryEnvironment, 'importBatchBytes' | 'showWindowTheme'>;

export function fixture(
  stored: Record<string, unknown> = {},
  options: FixtureOptions = {},
): Fixture {
  const storage = new MemoryStorage(stored);
  const downloads: DownloadFile[] = [];
  const clock = { now: START_TIME };
  const failDownloads = { on: false };
  /** How many pictures the host finds missing as it writes a download. */
  const missingPictures = { count: 0 };
  const rotation = { value: undefined as BackupRotation | undefined };
  const clipboard = {
    text: undefined as string | undefined,
    refuse: false,
    async writeText(text: string) {
      if (clipboard.refuse) throw new Error('NotAllowedError');
      clipboard.text = text;
    },
  };
  let ids = 0;
  const controller = createLibraryController({
    storage,
    now: () => clock.now,
    newId: () => `new${++ids}`,
    clipboard,
    download: (file) => {
      if (failDownloads.on) throw new Error('download refused');
      if ('text' in file) downloads.push(file);
      const rotated = 'dailyBackup' in file && rotation.value !== undefined;
      return {
        missingPictures: missingPictures.count,
        ...(rotated && { rotation: rotation.value }),
      };
    },
    compare: new Intl.Collator('en').compare,
    ...options,
  });
  // Every record handed to the controller and every record its state holds is frozen, so an
  // action that changes one in place fails its test.
  controller.subscribe(() => {
    const { prompts, folders, templates, stylePresets, historyView } = controller.getState();
    deepFreeze([prompts, folders, templates, stylePresets, historyView]);
  });
  const frozenArguments = Object.fromEntries(
    Object.entries(controller).map(([name, member]) => [
      name,
      typeof member === 'function'
        ? (...args: unknown[]) =>
            (member as (...args: unknown[]) => unknown)(...args.map(deepFreeze))
        : member,
    ]),
  ) as LibraryController;
  return {
    controller: frozenArguments,
    storage,
    downloads,
    clipboard,
    clock,
    failDownloads,
    missingPictures,
    rotation,
  };
}

/**
 * A fixture whose start-up load has finished, its calls cleared. Unless the stored library says
 * otherwise, the last daily backup was just made, so start-up writes none.
 */
export async function started(
  stored: Record<string, unknown> = {},
  options: FixtureOptions = {},
): Promise<Fixture> {
  const fix = fixture({ 'qb-last-backup': new Date(START_TIME).toISOString(), ...stored }, options);
  await fix.controller.start();
  fix.storage.calls.length = 0;
  return fix;
}

/** The stored prompt list's ids. */
export function storedIds(storage: MemoryStorage): string[] {
  const prompts = storage.get('qb-prompts-meta');
  return Array.isArray(prompts) ? prompts.map((prompt: { id: string }) => prompt.id) : [];
}
