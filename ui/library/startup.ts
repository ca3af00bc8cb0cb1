// The start-up load: the five stored lists at once, then every prompt's pictures, then the daily
// backup. If anything fails, the state says why and the library is never written for the life
// of the window.

import { DEFAULT_FOLDERS } from '../client/catalogues';
import type { Prompt, SortOrder } from '../client/records';
import { errorText, type LibraryCore } from './LibraryCore';
import { loadLists, loadPictures, type StoredLists } from './libraryStorage';
import { dailyBackup } from './transfer';

export function startupActions(core: LibraryCore) {
  let started: Promise<void> | undefined;
  return {
    /** Loads the library once; later calls return the same run. */
    start(): Promise<void> {
      started ??= load(core);
      return started;
    },
  };
}

async function load(core: LibraryCore): Promise<void> {
  const { storage } = core.env;
  let lists: StoredLists;
  let prompts: Prompt[];
  try {
    lists = await loadLists(storage);
    core.update({
      folders: lists.folders ?? DEFAULT_FOLDERS,
      sortBy: lists.sortBy,
      templates: lists.templates,
      stylePresets: lists.stylePresets,
    });
    prompts = await loadPictures(storage, lists.prompts);
  } catch (error) {
    core.noticeFallback();
    core.update({ loading: false, loadFailure: errorText(error) });
    return;
  }
  core.noticeFallback();
  core.update({ loading: false, prompts });
  if (prompts.length > 0) {
    await dailyBackup(core, {
      prompts,
      folders: lists.folders ?? DEFAULT_FOLDERS,
      templates: lists.templates,
      stylePresets: lists.stylePresets,
      sortBy: lists.sortBy as SortOrder,
    });
  }
}
