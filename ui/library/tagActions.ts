// Tags managed across the library: rename a tag everywhere (onto an existing tag, a merge, after
// a question), remove it from every prompt (after a question), and add or remove tags on the
// selected prompts. Each change is one batch of the prompts it changed and one toast; none adds a
// history entry, since a tag is not the prompt's wording.

import type { DeepReadonly } from '../model/deepReadonly';
import { replaceById, replaceEach } from '../model/listEdits';
import { tagList, type Prompt } from '../model/records';
import { closing } from './dialogs';
import type { LibraryCore } from './LibraryCore';
import {
  addedTagsMessage,
  mergedTagMessage,
  removedTagsMessage,
  renamedTagMessage,
  type PendingTagChange,
} from './messages';
import type { LibraryState } from './LibraryState';
import {
  listedTags,
  renamedTags,
  tagNameProblem,
  tagPromptCounts,
  withoutTags,
  withTags,
  type TagOrder,
} from './tagEdits';

type TagsChange = (tags: string | undefined) => string | undefined;

export function tagActions(core: LibraryCore) {
  let counted: { prompts: LibraryState['prompts']; counts: [string, number][] } | undefined;

  /**
   * Rewrites the tags of the prompts `change` changes (of the selected ones, when `only` is given)
   * in one batch; resolves to how many changed, or undefined when the write failed.
   */
  const rewrite = async (
    action: string,
    change: TagsChange,
    only?: ReadonlySet<string>,
  ): Promise<number | undefined> => {
    let changed = 0;
    const changeTags = (prompt: DeepReadonly<Prompt>) => {
      const tags = change(prompt.tags);
      if (tags === undefined) return prompt;
      changed += 1;
      return { ...prompt, tags };
    };
    const { prompts } = core.state;
    const next =
      only === undefined
        ? replaceEach(prompts, changeTags)
        : replaceById(prompts, only, changeTags);
    if (changed === 0) return 0;
    const written = await core.write(action, () => core.sync.showAndStore(next));
    return written ? changed : undefined;
  };

  /** The active tag filter after `from` became `to` (or went, when `to` is undefined). */
  const followTag = (from: string, to: string | undefined) => {
    const active = core.state.activeTags;
    if (!active.has(from)) return;
    const next = new Set(active);
    next.delete(from);
    if (to !== undefined) next.add(to);
    core.update({ activeTags: next });
  };

  const promptsWith = (tag: string) =>
    core.state.prompts.filter((prompt) => renamedTags(prompt.tags, tag, tag) !== undefined).length;

  const renameEverywhere = async (from: string, to: string, merge: boolean) => {
    const changed = await rewrite(merge ? 'merge the tags' : 'rename the tag', (tags) =>
      renamedTags(tags, from, to),
    );
    if (changed === undefined) return false;
    followTag(from, to);
    core.update({ pendingTagChange: null });
    core.showToast(
      merge ? mergedTagMessage(from, to, changed) : renamedTagMessage(from, to, changed),
    );
    return true;
  };

  const removeEverywhere = async (tag: string) => {
    const changed = await rewrite('remove the tag', (tags) => withoutTags(tags, new Set([tag])));
    if (changed === undefined) return false;
    followTag(tag, undefined);
    core.update({ pendingTagChange: null });
    core.showToast(removedTagsMessage([tag], changed));
    return true;
  };

  /** The tags a bulk dialog's text names, each once, in the order typed. */
  const namedTags = (text: string) => [...new Set(tagList({ tags: text }))];

  return {
    openTagsManager(): void {
      core.update({ tagsManagerOpen: true });
    },

    /**
     * The tags manager's list: every tag with how many prompts carry it, by count or by name,
     * those whose name holds the filter. The counts are kept while the prompts stay the same.
     */
    listTags(order: TagOrder, filter: string): [string, number][] {
      const { prompts } = core.state;
      if (counted?.prompts !== prompts)
        counted = { prompts, counts: [...tagPromptCounts(prompts)] };
      return listedTags(counted.counts, order, filter, core.env.compare);
    },

    /**
     * Renames a tag on every prompt that carries it. Onto a tag the library already has, it asks
     * first, naming how many prompts change, and merges once answered. Resolves to whether the
     * rename ran or the question is asked; a name that cannot be a tag does nothing.
     */
    async renameTag(from: string, name: string): Promise<boolean> {
      const to = name.trim();
      if (tagNameProblem(to) !== null || to === from) return false;
      const exists = core.state.prompts.some(
        (prompt) => renamedTags(prompt.tags, to, to) !== undefined,
      );
      if (!exists) return renameEverywhere(from, to, false);
      core.update({ pendingTagChange: { kind: 'merge', from, to, prompts: promptsWith(from) } });
      return true;
    },

    askToRemoveTag(tag: string): void {
      core.update({ pendingTagChange: { kind: 'remove', tag, prompts: promptsWith(tag) } });
    },

    /** The question's "Merge" or "Delete": runs the pending tag change. */
    confirmTagChange(): Promise<boolean> {
      const pending: PendingTagChange | null = core.state.pendingTagChange;
      if (pending === null) return Promise.resolve(false);
      return pending.kind === 'merge'
        ? renameEverywhere(pending.from, pending.to, true)
        : removeEverywhere(pending.tag);
    },

    cancelTagChange(): void {
      core.update({ pendingTagChange: null });
    },

    /** Selection mode's "Add Tags…" and "Remove Tags…". */
    openBulkTags(mode: 'add' | 'remove'): void {
      if (core.state.selectedIds.size > 0) core.update({ bulkTags: mode });
    },

    /**
     * Adds the tags of a comma-separated text to every selected prompt that lacks them, or
     * removes them from every selected prompt; then leaves selection mode.
     */
    async changeSelectedTags(mode: 'add' | 'remove', text: string): Promise<boolean> {
      const tags = namedTags(text);
      const selected = core.state.selectedIds;
      if (tags.length === 0 || selected.size === 0) return false;
      const changed =
        mode === 'add'
          ? await rewrite('add the tags', (current) => withTags(current, tags), selected)
          : await rewrite(
              'remove the tags',
              (current) => withoutTags(current, new Set(tags)),
              selected,
            );
      if (changed === undefined) return false;
      core.update({ bulkTags: null, ...closing('selectionMode') });
      core.showToast(
        mode === 'add' ? addedTagsMessage(tags, changed) : removedTagsMessage(tags, changed),
      );
      return true;
    },
  };
}
