// The library leaving and coming back: the manual export, the daily backup at start-up, and the
// imports of a backup or pack file and of a share code. Imports append records with new ids
// and never change one that is there.

import {
  restoreFolder,
  restorePrompt,
  restoreStylePreset,
  restoreTemplate,
} from '../model/restore';
import { picturePlaceholders, randomToken } from '../storage/pictureUrls';
import type { DeepReadonly } from '../model/deepReadonly';
import { timestamp, type Prompt, type SortOrder } from '../model/records';
import { BACKUP_MEDIA_TYPE, backupText, buildBackup, type BackupInput } from '../formats/backup';
import { backupFileName, exportFileName } from '../formats/fileNames';
import {
  fileChunks,
  readImportFile,
  type ImportFileResult,
  type ImportSource,
} from '../formats/importFile';
import type { LibraryCore } from './LibraryCore';
import { writeDownload, type DownloadBytes, type DownloadFile } from './LibraryEnvironment';
import { errorText } from './LibraryStore';
import { replaceList, type StoredList } from './lists';
import type { LibraryState } from './LibraryState';
import { mergeById, newRecords, type Refusal } from './merge';
import {
  failureMessage,
  importedMessage,
  dailyBackupMessage,
  missingPicturesMessage,
  pluralS,
  refusedMessage,
  shareImportedMessage,
} from './messages';

/**
 * An import stores its new prompts each time about this many bytes of the file have been read,
 * so that a file of gigabytes of pictures is never held by the page all at once. Small batches
 * also keep the page's memory down: it frees large buffers late (32 MB batches held twice as
 * much at the end of a 1.4 GB import, and took longer).
 */
const IMPORT_BATCH_BYTES = 4 * 1024 * 1024;

/** Backups run at start-up once the last one is more than this old. */
export const BACKUP_INTERVAL_MS = 86_400_000;

const RESTORE_LIST = {
  folders: restoreFolder,
  templates: restoreTemplate,
  stylePresets: restoreStylePreset,
} as const;

const promptName = (prompt: DeepReadonly<Prompt>) => prompt.title || 'Untitled';
const recordName = (record: { id: string; name?: unknown }) =>
  typeof record.name === 'string' && record.name !== '' ? record.name : 'Unnamed';

/**
 * A backup file of the library. Pictures the page holds only by URL go as placeholders, which
 * the host fills from the picture files as it writes, so the file never exists as one text.
 */
function backupFile(library: BackupInput, now: number, name: string): DownloadFile {
  const token = randomToken();
  const { records, slots } = picturePlaceholders(library.prompts, token);
  const text = backupText(buildBackup({ ...library, prompts: records }, () => now));
  return {
    name,
    type: BACKUP_MEDIA_TYPE,
    text,
    ...(slots.length > 0 && { pictures: { token, slots } }),
  };
}

/**
 * Writes a backup into Downloads when the last one is more than a day old. A failure says so; the
 * time of the last backup is then left as it was, so the next start tries again.
 */
export async function dailyBackup(
  core: LibraryCore,
  library: BackupInput,
  last: unknown,
): Promise<void> {
  const { env } = core;
  try {
    const now = env.now();
    // A value that is not a readable time counts as none, or backups would stop for good.
    const lastTime = typeof last === 'string' ? Date.parse(last) : NaN;
    if (!Number.isNaN(lastTime) && now - lastTime <= BACKUP_INTERVAL_MS) return;
    const file = {
      ...backupFile(library, now, backupFileName(new Date(now))),
      dailyBackup: true as const,
    };
    const { missingPictures, rotation } = await core.withProgress('Saving the daily backup…', () =>
      writeDownload(env, file),
    );
    await env.storage.savePreference(
      'lastBackup',
      timestamp(() => now),
    );
    const { message, failure } = dailyBackupMessage(missingPictures, rotation);
    if (failure) core.showFailure(message);
    else core.showToast(message);
  } catch (error) {
    core.showFailure(failureMessage('save the daily backup', errorText(error)));
  } finally {
    core.noticeStorage();
  }
}

export function transferActions(core: LibraryCore) {
  /**
   * Appends the incoming records with new ids, stores the list, and counts the new ones; notes in
   * `refused` those storage could not hold.
   */
  const mergeList = async (
    field: StoredList,
    incoming: readonly unknown[],
    refused: Refusal[],
  ): Promise<number> => {
    const current: readonly { id: string; name?: unknown }[] = core.state[field];
    const merged = mergeById(current, incoming, RESTORE_LIST[field], recordName);
    refused.push(...merged.refused);
    // The restore function of the field gives records of the field's own kind.
    await replaceList(core, field, merged.list as unknown as LibraryState[StoredList]);
    return merged.added;
  };

  return {
    /** The whole library into Downloads; the time of the last automatic backup stays. */
    async exportAll(): Promise<boolean> {
      const { prompts, folders, templates, stylePresets, sortBy } = core.state;
      const now = core.env.now();
      const file = backupFile(
        { prompts, folders, templates, stylePresets, sortBy: sortBy as SortOrder },
        now,
        exportFileName(new Date(now)),
      );
      const written = await core.withProgress('Exporting the library…', () =>
        core.download('export the library', file),
      );
      if (written === false) return false;
      if (written.missingPictures > 0) {
        core.showFailure(
          `Exported ${prompts.length} prompt${pluralS(prompts.length)}; ${missingPicturesMessage(written.missingPictures)}`,
        );
      } else {
        core.showToast('Data exported');
      }
      return true;
    },

    /** Puts a file the window made (a QR picture) into Downloads. */
    async saveToDownloads(file: DownloadFile | DownloadBytes): Promise<boolean> {
      return (await core.download('save the file', file)) !== false;
    },

    /**
     * Merges a backup or pack file into the library. A file that cannot be read says "Invalid
     * import file" and changes nothing; a storage call that fails later says so, and the steps
     * already done stay.
     */
    importFile(file: ImportSource): Promise<boolean> {
      return core.withProgress('Importing…', () => importStream(file));
    },

    /** Merges the prompts decoded from a share code, then closes the share-code dialog. */
    importShareCode(records: readonly unknown[]): Promise<boolean> {
      return core.write('import the share code', async () => {
        const { list, added, refused } = mergeById(
          core.state.prompts,
          records,
          restorePrompt,
          promptName,
        );
        await core.sync.showAndStore(list);
        const skipped = records.length - added - refused.length;
        showImported(shareImportedMessage(added, skipped), refused);
        core.update({ shareCodeText: null });
      });
    },
  };

  /**
   * The file is read once, as a stream, never whole. The pictures of its new prompts are stored a
   * batch at a time as it is read, one batch sent while the next is read; the prompts join the
   * list only once the whole file has been read, so a broken file adds nothing (the pictures
   * already stored for it are removed again).
   */
  async function importStream(file: ImportSource): Promise<boolean> {
    let valid = true;
    const imported = await core.write('import the file', async () => {
      const refused: Refusal[] = [];
      const staged = await stagePrompts(file, refused);
      if (!staged.read.ok) {
        await core.sync.discardNewPictures(staged.prompts);
        core.showFailure('Invalid import file');
        valid = false;
        return;
      }
      try {
        await core.sync.appendPrompts(staged.prompts);
      } catch (error) {
        await core.sync.discardNewPictures(staged.prompts);
        throw error;
      }
      const incoming = staged.read.value;
      const counts = { prompts: staged.prompts.length, folders: 0, templates: 0, stylePresets: 0 };
      for (const field of ['folders', 'templates', 'stylePresets'] as const) {
        const records = incoming[field];
        if (records !== undefined) counts[field] = await mergeList(field, records, refused);
      }
      const sortBy = incoming.sortBy;
      if (sortBy !== undefined) {
        core.update({ sortBy });
        await core.call(() => core.env.storage.savePreference('sortBy', sortBy));
      }
      showImported(importedMessage({ ...counts, sortOrder: sortBy !== undefined }), refused);
    });
    return imported && valid;
  }

  /**
   * Reads the file, storing the pictures of its new prompts as it goes; resolves to what the
   * reading gave and the new prompts, each with what stands for its stored pictures.
   */
  async function stagePrompts(
    file: ImportSource,
    refused: Refusal[],
  ): Promise<{ read: ImportFileResult; prompts: DeepReadonly<Prompt>[] }> {
    const staged: DeepReadonly<Prompt>[] = [];
    const known = new Set(core.state.prompts.map((prompt) => prompt.id));
    let batch: unknown[] = [];
    let batchBytes = 0;
    // The batch being stored while the next is read; at most one at a time.
    let storing: Promise<void> = Promise.resolve();
    const store = async () => {
      const { added: prompts, refused: left } = newRecords(known, batch, restorePrompt, promptName);
      refused.push(...left);
      batch = [];
      batchBytes = 0;
      await storing;
      if (prompts.length === 0) return;
      storing = core.sync.storeNewPictures(prompts).then((shown) => {
        staged.push(...shown);
      });
      // Awaited before the next batch, or at the end.
      storing.catch(() => {});
    };
    try {
      const read = await core.call(() =>
        readImportFile(fileChunks(file), (value, bytes) => {
          batch.push(value);
          batchBytes += bytes;
          // A promise only when a batch is stored, so the reader waits for nothing else.
          return batchBytes >= (core.env.importBatchBytes ?? IMPORT_BATCH_BYTES)
            ? store()
            : undefined;
        }),
      );
      if (read.ok) await store();
      await storing;
      return { read, prompts: staged };
    } catch (error) {
      await storing.catch(() => {});
      await core.sync.discardNewPictures(staged);
      throw error;
    }
  }

  /** What an import added; a warning when it had to leave records out. */
  function showImported(message: string, refused: readonly Refusal[]): void {
    if (refused.length === 0) core.showToast(message);
    else core.showFailure(`${message}; ${refusedMessage(refused)}`);
  }
}
