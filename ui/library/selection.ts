// Selection mode and what it does with the selected prompts: move them to a folder, export them
// as CSV or as a pack, copy a share code of them, or show one as a QR code.

import type { DeepReadonly } from '../model/deepReadonly';
import { PICTURE_KINDS, type Prompt } from '../model/records';
import { buildCsv } from '../formats/csv';
import { csvFileName, packFileName } from '../formats/fileNames';
import { buildPack } from '../formats/pack';
import { encodeShareCode } from '../formats/shareCode';
import { closing } from './dialogs';
import type { LibraryCore } from './LibraryCore';
import { csvExportedMessage, movedMessage, packExportedMessage } from './messages';

export function selectionActions(core: LibraryCore) {
  const { env } = core;
  const leaveSelectionMode = () => core.update(closing('selectionMode'));
  const selectedInLibraryOrder = (): DeepReadonly<Prompt>[] => {
    const { selectedIds, prompts } = core.state;
    return prompts.filter((prompt) => selectedIds.has(prompt.id));
  };

  return {
    /** The header's selection button: enters or leaves the mode, with an empty selection. */
    toggleSelectionMode(): void {
      core.update({ selectionMode: !core.state.selectionMode, selectedIds: new Set() });
    },

    toggleSelected(id: string): void {
      const selected = new Set(core.state.selectedIds);
      if (!selected.delete(id)) selected.add(id);
      core.update({ selectedIds: selected });
    },

    /** Files every selected prompt, hidden ones included, under the folder ('' uncategorises). */
    moveSelection(folderId: string): Promise<boolean> {
      const selected = core.state.selectedIds;
      if (selected.size === 0) return Promise.resolve(false);
      return core.write('move the prompts', async () => {
        await core.sync.showAndStore(
          core.state.prompts.map((prompt) =>
            selected.has(prompt.id) ? { ...prompt, folder: folderId } : prompt,
          ),
        );
        const name =
          folderId === ''
            ? 'Uncategorized'
            : (core.state.folders.find((folder) => folder.id === folderId)?.name ?? folderId);
        core.showToast(movedMessage(selected.size, name));
        leaveSelectionMode();
      });
    },

    /** The selected prompts that are visible, in visible order; all visible ones when none is. */
    async exportCsv(): Promise<boolean> {
      const { selectedIds } = core.state;
      const visible = core.derived().visiblePrompts;
      const prompts =
        selectedIds.size > 0 ? visible.filter((prompt) => selectedIds.has(prompt.id)) : visible;
      if (prompts.length === 0) {
        core.showFailure('Nothing to export');
        return false;
      }
      const csv = buildCsv(prompts, core.state.folders);
      const name = csvFileName(csv.kind, new Date(env.now()));
      const file = { name, type: 'text/csv', text: csv.text };
      if (!(await core.download('export the CSV file', file))) return false;
      core.showToast(csvExportedMessage(prompts));
      leaveSelectionMode();
      return true;
    },

    /** The selected prompts in library order, without their pictures. */
    async exportPack(): Promise<boolean> {
      const prompts = selectedInLibraryOrder();
      const now = env.now();
      const text = buildPack(prompts, () => now);
      const file = { name: packFileName(new Date(now)), type: 'application/json', text };
      if (!(await core.download('export the pack', file))) return false;
      const picturesLeftOut = prompts.some((prompt) => PICTURE_KINDS.some((kind) => prompt[kind]));
      core.showToast(packExportedMessage(prompts.length, picturesLeftOut));
      leaveSelectionMode();
      return true;
    },

    /** Copies a share code of the selection; without a clipboard the dialog shows the code. */
    async shareCode(): Promise<boolean> {
      const prompts = selectedInLibraryOrder();
      leaveSelectionMode();
      let code: string;
      try {
        code = await encodeShareCode(prompts, env.gzip);
      } catch {
        core.showFailure('Failed to generate share code');
        return false;
      }
      try {
        await env.clipboard.writeText(code);
      } catch {
        core.update({ shareCodeText: code });
        core.showFailure('Clipboard unavailable — copy the code manually');
        return false;
      }
      core.showToast('Share code copied to clipboard');
      return true;
    },

    /** Opens the QR dialog on the prompt selected first. */
    showQrCode(): boolean {
      const [firstId] = core.state.selectedIds;
      const prompt = core.state.prompts.find((stored) => stored.id === firstId);
      if (prompt === undefined) return false;
      core.update({ qrPrompt: prompt });
      leaveSelectionMode();
      return true;
    },
  };
}
