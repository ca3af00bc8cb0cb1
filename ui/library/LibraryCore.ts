// What every area of the controller works on: the store (the state, the toast, the rules of an
// action) and the prompt list's syncing with storage, made together for one controller.

import { LibraryStore } from './LibraryStore';
import { PromptSync } from './PromptSync';

export class LibraryCore extends LibraryStore {
  /** Keeps storage's prompt list in step with the one on screen. */
  readonly sync = new PromptSync(this);
}
