// The start-up load: the library index once (each stored picture the URL of its file, read only
// when the grid shows it), then the daily backup. If anything fails, the state says why and nothing of the library is written until a
// later load, asked for by the user, succeeds.

import { DEFAULT_FOLDERS } from '../model/catalogues';
import { isMissingPicture } from '../storage/pictureUrls';
import type { DeepReadonly } from '../model/deepReadonly';
import { PICTURE_KINDS, type Prompt, type SortOrder } from '../model/records';
import type { LibraryCore } from './LibraryCore';
import { errorText } from './LibraryStore';
import { loadLibrary, type LoadedLibrary } from './storageCalls';
import { INITIAL_STATE } from './LibraryState';
import { missingAtStartMessage } from './messages';
import { dailyBackup } from './transfer';

export function startupActions(core: LibraryCore) {
  let started: Promise<void> | undefined;
  return {
    /** Loads the library once; later calls return the same run. */
    start(): Promise<void> {
      started ??= load(core);
      return started;
    },

    /**
     * After the library could not be opened: tries the storage again and loads the library
     * anew, as a fresh start would. Does nothing while a load runs or when none failed.
     */
    retryLoad(): Promise<void> {
      if (started === undefined || core.state.loading || core.state.loadFailure === null) {
        return started ?? Promise.resolve();
      }
      core.env.storage.retry?.();
      core.update(INITIAL_STATE);
      started = load(core);
      return started;
    },
  };
}

async function load(core: LibraryCore): Promise<void> {
  let library: LoadedLibrary;
  try {
    library = await loadLibrary(core.env.storage);
  } catch (error) {
    core.noticeStorage();
    core.update({ loading: false, loadFailure: core.state.loadFailure ?? errorText(error) });
    return;
  }
  core.noticeStorage();
  const {
    prompts,
    templates,
    stylePresets,
    sortBy,
    lastBackup,
    graphChoices,
    theme,
    promptsWithHistory,
  } = library;
  const folders = library.folders ?? DEFAULT_FOLDERS;
  core.sync.rememberStored(prompts);
  core.update({
    loading: false,
    prompts,
    folders,
    templates,
    stylePresets,
    sortBy,
    graphChoices,
    theme,
    promptsWithHistory,
  });
  // Said once, at start: the rows stay until each prompt is saved, as the files may come back.
  const missing = missingPictureCount(prompts);
  if (missing > 0) core.showFailure(missingAtStartMessage(missing));
  if (prompts.length > 0) {
    await dailyBackup(
      core,
      { prompts, folders, templates, stylePresets, sortBy: sortBy as SortOrder },
      lastBackup,
    );
  }
}

/** How many of the prompts' pictures storage named but could not find the files of. */
function missingPictureCount(prompts: readonly DeepReadonly<Prompt>[]): number {
  let count = 0;
  for (const prompt of prompts) {
    for (const kind of PICTURE_KINDS) if (isMissingPicture(prompt[kind])) count += 1;
  }
  return count;
}
