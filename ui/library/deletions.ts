// Deletions wait for the confirm dialog: asking sets the pending deletion, and the dialog's
// "Delete" runs the deletion of its kind.

import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder, StylePreset, Template } from '../model/records';
import type { LibraryCore } from './LibraryCore';
import { replaceList } from './lists';
import type { PendingDeletion } from './messages';

export function deletionActions(core: LibraryCore) {
  const deletePrompt = (id: string): Promise<boolean> =>
    core.write('delete the prompt', async () => {
      await core.sync.deletePrompts([id]);
      core.update({ pendingDeletion: null });
      core.showToast('Prompt deleted');
    });

  /** Removes the folder; its prompts become uncategorised, and the view leaves it if shown. */
  const deleteFolder = (id: string): Promise<boolean> =>
    core.write('delete the folder', async () => {
      await replaceList(
        core,
        'folders',
        core.state.folders.filter((folder) => folder.id !== id),
      );
      await core.sync.showAndStore(
        core.state.prompts.map((prompt) =>
          prompt.folder === id ? { ...prompt, folder: '' } : prompt,
        ),
      );
      if (core.state.activeFolder === id) core.update({ activeFolder: 'all' });
      core.update({ pendingDeletion: null });
      core.showToast('Folder deleted');
    });

  const deleteTemplate = (id: string): Promise<boolean> =>
    core.write('delete the template', async () => {
      await replaceList(
        core,
        'templates',
        core.state.templates.filter((template) => template.id !== id),
      );
      core.update({ pendingDeletion: null });
      core.showToast('Template deleted');
    });

  const deleteStylePreset = (id: string): Promise<boolean> =>
    core.write('delete the style preset', async () => {
      await replaceList(
        core,
        'stylePresets',
        core.state.stylePresets.filter((preset) => preset.id !== id),
      );
      core.update({ pendingDeletion: null });
      core.showToast('Style preset deleted');
    });

  return {
    askToDeletePrompt(id: string): void {
      core.update({ pendingDeletion: { kind: 'prompt', id } });
    },

    askToDeleteFolder(folder: DeepReadonly<Folder>): void {
      core.update({ pendingDeletion: { kind: 'folder', id: folder.id, name: folder.name } });
    },

    askToDeleteTemplate(template: DeepReadonly<Template>): void {
      const name = template.name || 'selected';
      core.update({ pendingDeletion: { kind: 'template', id: template.id, name } });
    },

    askToDeleteStylePreset(preset: DeepReadonly<StylePreset>): void {
      const name = preset.name || 'selected';
      core.update({ pendingDeletion: { kind: 'style', id: preset.id, name } });
    },

    cancelDeletion(): void {
      core.update({ pendingDeletion: null });
    },

    /** The confirm dialog's "Delete": runs the pending deletion. */
    confirmDeletion(): Promise<boolean> {
      const pending: PendingDeletion | null = core.state.pendingDeletion;
      if (pending === null) return Promise.resolve(false);
      switch (pending.kind) {
        case 'prompt':
          return deletePrompt(pending.id);
        case 'folder':
          return deleteFolder(pending.id);
        case 'template':
          return deleteTemplate(pending.id);
        case 'style':
          return deleteStylePreset(pending.id);
      }
    },
  };
}
