// Folders, templates and style presets: each list is stored whole under its key whenever one of
// its records is created or edited.

import type { LibraryStorage } from '../storage/LibraryStorage';
import type { DeepReadonly } from '../model/deepReadonly';
import { timestamp, type Folder, type StylePreset, type Template } from '../model/records';
import type { LibraryCore } from './LibraryCore';
import type { LibraryState } from './LibraryState';
import { replaceAt } from '../model/listEdits';

/** The lists stored whole, besides the prompts. */
export type StoredList = 'folders' | 'templates' | 'stylePresets';
const SAVE_LIST: Record<
  StoredList,
  (storage: LibraryStorage, list: readonly unknown[]) => Promise<void>
> = {
  folders: (storage, list) => storage.saveFolders(list),
  templates: (storage, list) => storage.saveTemplates(list),
  stylePresets: (storage, list) => storage.saveStylePresets(list),
};

/** Shows the new list and stores it. */
export async function replaceList<K extends StoredList>(
  core: LibraryCore,
  field: K,
  list: LibraryState[K],
): Promise<void> {
  core.update({ [field]: list });
  await core.call(() => SAVE_LIST[field](core.env.storage, core.state[field]));
}

export function listActions(core: LibraryCore) {
  return {
    /** A new record id, for a dialog that makes a record: made once per opening, a retry keeps it. */
    newId(): string {
      return core.env.newId();
    },

    /** The current time as a record stores it. */
    timestamp(): string {
      return timestamp(core.env.now);
    },

    /** A new folder goes last; an edited one keeps its place and any fields it was not given. */
    saveFolder(folder: DeepReadonly<Folder>): Promise<boolean> {
      return core.write('save the folder', async () => {
        const folders = core.state.folders;
        const index = folders.findIndex((stored) => stored.id === folder.id);
        await replaceList(
          core,
          'folders',
          index >= 0
            ? replaceAt(folders, index, { ...folders[index], ...folder })
            : [...folders, folder],
        );
        core.update({ folderEditorTarget: null });
        core.showToast(index >= 0 ? 'Folder updated' : 'Folder created');
      });
    },

    saveTemplate(template: DeepReadonly<Template>): Promise<boolean> {
      return core.write('save the template', async () => {
        const { list, replaced } = putRecord(core.state.templates, template);
        await replaceList(core, 'templates', list);
        core.showToast(replaced ? 'Template updated' : 'Template created');
      });
    },

    /** The templates manager's apply: the fill-in dialog takes over from the manager. */
    useTemplate(template: DeepReadonly<Template>): void {
      core.update({ templatesManagerOpen: false, templateBeingFilled: template });
    },

    /** The fill-in dialog's result opens the editor as a new prompt with that title and text. */
    createPromptFromTemplate(draft: { title: string; promptText: string }): void {
      core.update({ templateBeingFilled: null, editorTarget: draft });
    },

    saveStylePreset(preset: DeepReadonly<StylePreset>): Promise<boolean> {
      return core.write('save the style preset', async () => {
        const { list, replaced } = putRecord(core.state.stylePresets, preset);
        await replaceList(core, 'stylePresets', list);
        core.showToast(replaced ? 'Style updated' : 'Style preset created');
      });
    },
  };
}

/** Replaces the record with the same id in its place, or appends it. */
function putRecord<T extends { id: string }>(
  list: readonly T[],
  record: T,
): { list: T[]; replaced: boolean } {
  const index = list.findIndex((stored) => stored.id === record.id);
  return index >= 0
    ? { list: replaceAt(list, index, record), replaced: true }
    : { list: [...list, record], replaced: false };
}
