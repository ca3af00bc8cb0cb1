// The view state: which dialog is open, the filters, the sidebar, the theme, the toast and the
// keys. None of it is stored, except the sort order and the theme.

import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder, Prompt, SortOrder } from '../model/records';
import type { ThemeChoice } from '../model/theme';
import { closing, isOpen, type Closable } from './dialogs';
import { keyEffect, type KeyEffect, type KeyPress } from './keys';
import type { LibraryCore } from './LibraryCore';
import type { LibraryState } from './LibraryState';

export function viewActions(core: LibraryCore) {
  const close = (target: Closable): void => core.update(closing(target));
  const newPrompt = (): void => core.update({ editorTarget: {} });

  return {
    showToast: core.showToast,

    /** Called by the toast's timer; a newer toast than the one that timed out stays. */
    dismissToast(serial: number): void {
      if (core.state.toast?.serial === serial) core.update({ toast: null });
    },

    newPrompt,

    editPrompt(prompt: DeepReadonly<Prompt>): void {
      core.update({ editorTarget: prompt });
    },

    /** Opens the folder editor on a folder, or blank for a new one. */
    openFolderEditor(folder?: DeepReadonly<Folder>): void {
      core.update({ folderEditorTarget: folder ?? {} });
    },

    openTemplatesManager(): void {
      core.update({ templatesManagerOpen: true });
    },

    openStylePresetsManager(): void {
      core.update({ stylePresetsManagerOpen: true });
    },

    openStatistics(): void {
      core.update({ statisticsOpen: true });
    },

    openHelp(): void {
      core.update({ helpOpen: true });
    },

    /** Opens the share-code dialog ready for a pasted code. */
    openShareCodeImport(): void {
      core.update({ shareCodeText: '' });
    },

    isOpen(target: Closable, state: LibraryState = core.state): boolean {
      return isOpen(target, state);
    },

    /** Closes a dialog or leaves a view mode; what Escape closes, and each dialog's own close. */
    close,

    setActiveFolder(folder: string): void {
      core.update({ activeFolder: folder });
    },

    setSearchText(text: string): void {
      core.update({ searchText: text });
    },

    clearSearch(): void {
      core.update({ searchText: '' });
    },

    toggleTag(tag: string): void {
      const tags = new Set(core.state.activeTags);
      if (!tags.delete(tag)) tags.add(tag);
      core.update({ activeTags: tags });
    },

    setTagMode(mode: 'or' | 'and'): void {
      core.update({ tagMode: mode });
    },

    clearTags(): void {
      core.update({ activeTags: new Set(), tagMode: 'or' });
    },

    showVariationGroup(group: string): void {
      core.update({ variationGroup: group });
    },

    setTypeFilter(type: 'all' | 'image' | 'video'): void {
      core.update({ typeFilter: type });
    },

    /** Sorts the grid and stores the choice without waiting; a failed save says so. */
    setSortOrder(order: SortOrder): void {
      core.update({ sortBy: order });
      core
        .call(() => core.env.storage.savePreference('sortBy', order))
        .catch((error: unknown) => {
          core.failed('save the sort order', error);
        });
    },

    /**
     * Shows the window in the chosen look at once, tells the host (the window's frame follows),
     * and stores the choice without waiting; a failed call says so.
     */
    setTheme(choice: ThemeChoice): void {
      core.update({ theme: choice });
      const { showWindowTheme } = core.env;
      if (showWindowTheme !== undefined) {
        core
          .call(() => showWindowTheme(choice))
          .catch((error: unknown) => {
            core.failed("change the window's theme", error);
          });
      }
      core
        .call(() => core.env.storage.savePreference('theme', choice))
        .catch((error: unknown) => {
          core.failed('save the theme', error);
        });
    },

    toggleSidebar(): void {
      core.update({ sidebarCollapsed: !core.state.sidebarCollapsed });
    },

    /** Answers a key press on the window; the view suppresses the default and focuses the search. */
    pressKey(press: KeyPress): KeyEffect {
      const effect = keyEffect(press, (target) => isOpen(target, core.state));
      if (effect.type === 'close') close(effect.target);
      if (effect.type === 'newPrompt') newPrompt();
      return effect;
    },
  };
}
