// The operations on one prompt: save from the editor (keeping the replaced version in the
// history), duplicate, favourite, rate, pin, copy, vary, and the version history.

import type { DeepReadonly } from '../model/deepReadonly';
import { placeOfId, replaceAt } from '../model/listEdits';
import { timestamp, type HistoryEntry, type PictureKind, type Prompt } from '../model/records';
import { loadHistory } from './storageCalls';
import type { LibraryCore } from './LibraryCore';
import type { PromptDraft } from './LibraryState';
import { finishPrompt, type WorkingCopy } from './promptDraft';

export function promptActions(core: LibraryCore) {
  const { env } = core;

  /** Replaces one prompt by a changed copy and stores the list; a missing id changes nothing. */
  const changePrompt = (
    action: string,
    id: string,
    change: (prompt: DeepReadonly<Prompt>) => DeepReadonly<Prompt>,
    toast?: (changed: DeepReadonly<Prompt>) => string,
  ): Promise<boolean> => {
    const prompts = core.state.prompts;
    const index = placeOfId(prompts, id);
    if (index < 0) return Promise.resolve(false);
    return core.write(action, async () => {
      const changed = change(prompts[index] as DeepReadonly<Prompt>);
      await core.sync.showAndStore(replaceAt(prompts, index, changed));
      if (toast !== undefined) core.showToast(toast(changed));
    });
  };

  /** Writes the clipboard; a failure is always said, a success only where a toast is given. */
  const writeClipboard = async (text: string, copiedToast?: string): Promise<boolean> => {
    try {
      await env.clipboard.writeText(text);
    } catch {
      core.showFailure("Couldn't copy — clipboard unavailable");
      return false;
    }
    if (copiedToast !== undefined) core.showToast(copiedToast);
    return true;
  };
  const copyText = (text: string) => writeClipboard(text, 'Prompt copied to clipboard');

  return {
    /** The editor's finished record, made with the controller's clock and ids. */
    finishDraft(copy: WorkingCopy): DeepReadonly<Prompt> {
      return finishPrompt(copy, env);
    },

    /** Stores the editor's finished record: an update keeps the old version in the history. */
    savePrompt(record: DeepReadonly<Prompt>): Promise<boolean> {
      return core.write('save the prompt', async () => {
        // A prompt on screen whose first save failed is still new.
        const isNew = !core.sync.isStored(record.id);
        // The version storage holds, if any, goes into the history in the same batch as the edit.
        core.sync.keepHistoryOf(record.id);
        const prompts = core.state.prompts;
        const index = placeOfId(prompts, record.id);
        await core.sync.showAndStore(
          index >= 0 ? replaceAt(prompts, index, record) : [record, ...prompts],
        );
        core.update({ editorTarget: null });
        core.showToast(isNew ? 'Prompt added' : 'Prompt updated');
      });
    },

    duplicate(prompt: DeepReadonly<Prompt>): Promise<boolean> {
      return core.write('duplicate the prompt', async () => {
        const stamp = timestamp(env.now);
        const copy: DeepReadonly<Prompt> = {
          ...prompt,
          id: env.newId(),
          title: `${titleOrUntitled(prompt)} (Copy)`,
          createdAt: stamp,
          updatedAt: stamp,
        };
        await core.sync.showAndStore([copy, ...core.state.prompts]);
        core.showToast('Prompt duplicated');
      });
    },

    toggleFavorite(id: string): Promise<boolean> {
      return changePrompt('save the favorite', id, (prompt) => ({
        ...prompt,
        favorite: !prompt.favorite,
      }));
    },

    rate(id: string, rating: number): Promise<boolean> {
      return changePrompt('save the rating', id, (prompt) => ({ ...prompt, rating }));
    },

    togglePin(id: string): Promise<boolean> {
      return changePrompt(
        'pin the prompt',
        id,
        (prompt) => ({ ...prompt, pinned: !prompt.pinned }),
        (changed) => (changed.pinned === true ? 'Pinned to top' : 'Unpinned'),
      );
    },

    /** Copies a prompt text the window made (a filled-in template), with its toast. */
    copyText,

    /** Copies a share code for a dialog that shows "Copied!" itself; only a failure is toasted. */
    copyShareCode(code: string): Promise<boolean> {
      return writeClipboard(code);
    },

    /** Puts the prompt text on the clipboard and says whether it got there. */
    copyPromptText(prompt: DeepReadonly<Prompt>): Promise<boolean> {
      return copyText(prompt.promptText ?? '');
    },

    /**
     * Opens the editor on a new member of the prompt's variation group. A prompt without a group
     * gets a new one first, stored before the editor opens.
     */
    async createVariation(prompt: DeepReadonly<Prompt>): Promise<boolean> {
      let group = prompt.variationGroup;
      if (!group) {
        const newGroup = env.newId();
        const grouped = await changePrompt('create the variation', prompt.id, (stored) => ({
          ...stored,
          variationGroup: newGroup,
        }));
        if (!grouped) return false;
        group = newGroup;
      }
      const draft: DeepReadonly<PromptDraft> = {
        ...prompt,
        id: null,
        variationGroup: group,
        title: `${titleOrUntitled(prompt)} (Variation)`,
        createdAt: null,
        updatedAt: null,
        ...NO_PICTURES,
      };
      core.update({ editorTarget: draft });
      return true;
    },

    /** Opens the version history over the editor, newest first. */
    async openHistory(promptId: string): Promise<boolean> {
      try {
        const entries = await core.call(() => loadHistory(env.storage, promptId));
        const title = core.state.prompts.find((prompt) => prompt.id === promptId)?.title;
        core.update({ historyView: { promptId, entries, title } });
        return true;
      } catch (error) {
        return core.failed('load the history', error);
      }
    },

    /** Puts an earlier version into the open editor; nothing is stored until the user saves. */
    restoreVersion(entry: DeepReadonly<HistoryEntry>): void {
      const current = core.state.prompts.find((prompt) => prompt.id === entry.id);
      core.update({ historyView: null, editorTarget: restoredVersion(entry, current) });
    },
  };
}

/** A variation starts without the prompt's pictures. */
const NO_PICTURES = {
  image: null,
  startFrame: null,
  endFrame: null,
  referenceImage: null,
} as const satisfies Record<PictureKind, null>;

function titleOrUntitled(prompt: DeepReadonly<Prompt>): string {
  return prompt.title ? prompt.title : 'Untitled';
}

/** What a prompt is rather than what it says: a restored version keeps these of the prompt now. */
const KEPT_ON_RESTORE = ['id', 'createdAt', 'favorite', 'pinned', 'variationGroup'] as const;

/**
 * The prompt an earlier version gives back: what the version says (texts, tags, notes, rating,
 * pictures, settings), with the prompt's identity, creation time, favourite, pin and variation
 * group as they are now. Nothing takes a prompt out of its variation group.
 */
export function restoredVersion(
  entry: DeepReadonly<HistoryEntry>,
  current: DeepReadonly<Prompt> | undefined,
): DeepReadonly<Prompt> {
  const { savedAt: _savedAt, ...version } = entry;
  if (current === undefined) return version;
  // A copy whose own fields are set below; the values it shares with the entry stay read-only.
  const restored = { ...version };
  for (const field of KEPT_ON_RESTORE) {
    if (current[field] === undefined) delete restored[field];
    else (restored as Record<string, unknown>)[field] = current[field];
  }
  return restored;
}
