// The one owner of the library while the window is open: every record in memory, which dialog is
// open, the filters and the selection, and every change written through storage. One front object
// holds the state (`getState`, `subscribe`) and one method per user action; the actions live in
// modules by area, each working on the shared core.

import { deletionActions } from './deletions';
import { graphChoiceActions } from './graphChoices';
import { imageImportActions } from './imageImport';
import { LibraryCore } from './LibraryCore';
import type { LibraryEnvironment } from './LibraryEnvironment';
import { listActions } from './lists';
import { promptActions } from './promptOperations';
import { selectionActions } from './selection';
import { startupActions } from './startup';
import { tagActions } from './tagActions';
import { transferActions } from './transfer';
import { viewActions } from './view';

export type { DownloadFile, LibraryEnvironment } from './LibraryEnvironment';

function assemble(core: LibraryCore) {
  return {
    getState: core.getState,
    subscribe: core.subscribe,
    /** The visible prompts and the counts, for the given state (the current one by default). */
    derived: core.derived,
    ...startupActions(core),
    ...viewActions(core),
    ...promptActions(core),
    ...deletionActions(core),
    ...listActions(core),
    ...selectionActions(core),
    ...transferActions(core),
    ...imageImportActions(core),
    ...graphChoiceActions(core),
    ...tagActions(core),
  };
}

/**
 * Views read the state with `getState` and `subscribe` and call one method per user action. Every
 * method is bound, so it can be handed to a view as it is. An action that writes resolves to
 * whether it ran to the end; a refused call is reported in a toast, not thrown.
 */
export type LibraryController = ReturnType<typeof assemble>;

export function createLibraryController(env: LibraryEnvironment): LibraryController {
  return assemble(new LibraryCore(env));
}
