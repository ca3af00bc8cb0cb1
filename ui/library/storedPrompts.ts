// The prompt list as storage holds it, in order, after the last load or save. A save works out
// against it which prompts changed, so that it writes those only: an edit in a library of
// 100,000 prompts stores one record, not the whole list.

import type { DeepReadonly } from '../model/deepReadonly';
import { replacedPlaces } from '../model/listEdits';
import type { Prompt } from '../model/records';

/** What turns the stored list into a new one, in the ways the window changes it. */
export interface PromptChanges {
  /** Prompts new to the list, before every stored one, in list order. */
  atStart: DeepReadonly<Prompt>[];
  /** Stored prompts that are now another record, with the record storage holds. */
  changed: { prompt: DeepReadonly<Prompt>; before: DeepReadonly<Prompt> }[];
  /** Prompts new to the list, after every stored one, in list order. */
  atEnd: DeepReadonly<Prompt>[];
  /** Ids of stored prompts no longer in the list. */
  removed: string[];
}

/** The changes that add prompts at the end of the list. */
function appending(prompts: readonly DeepReadonly<Prompt>[]): PromptChanges {
  return { atStart: [], changed: [], atEnd: [...prompts], removed: [] };
}

export class StoredPrompts {
  private list: readonly DeepReadonly<Prompt>[];
  /** Made at the first save, not while the window starts. */
  private knownIds: Set<string> | undefined;

  constructor(list: readonly DeepReadonly<Prompt>[]) {
    this.list = list;
  }

  /** The list storage holds, in order. */
  get prompts(): readonly DeepReadonly<Prompt>[] {
    return this.list;
  }

  has(id: string): boolean {
    return this.ids.has(id);
  }

  private get ids(): Set<string> {
    this.knownIds ??= new Set(this.list.map((prompt) => prompt.id));
    return this.knownIds;
  }

  /**
   * The changes from the stored list to `prompts`, or undefined when the list changed in a way
   * they cannot say (stored prompts in another order or twice, a new prompt between stored
   * ones): only a whole-list save stores that. A prompt counts as changed when it is another
   * object than the one stored.
   */
  changesTo(prompts: readonly DeepReadonly<Prompt>[]): PromptChanges | undefined {
    const changes: PromptChanges = { atStart: [], changed: [], atEnd: [], removed: [] };
    // A list made from the stored one by replacing records says where: no walk through it.
    const places = replacedPlaces(this.list, prompts);
    if (places?.every((place) => prompts[place]?.id === this.list[place]?.id) === true) {
      for (const place of places.sort((a, b) => a - b)) {
        const prompt = prompts[place] as DeepReadonly<Prompt>;
        const before = this.list[place] as DeepReadonly<Prompt>;
        if (prompt !== before) changes.changed.push({ prompt, before });
      }
      return changes;
    }
    let next = 0; // the first stored prompt neither found in the list nor removed
    let storedSeen = false;
    for (const prompt of prompts) {
      // Most of a list is the stored records in their places: no lookup for those.
      if (prompt === this.list[next]) {
        if (changes.atEnd.length > 0) return undefined;
        storedSeen = true;
        next += 1;
        continue;
      }
      if (!this.ids.has(prompt.id)) {
        (storedSeen ? changes.atEnd : changes.atStart).push(prompt);
        continue;
      }
      if (changes.atEnd.length > 0) return undefined;
      storedSeen = true;
      // The stored prompts passed over on the way to this one have left the list; if it is not
      // found after them, the order changed.
      let before = this.list[next];
      while (before !== undefined && before.id !== prompt.id) {
        changes.removed.push(before.id);
        before = this.list[++next];
      }
      if (before === undefined) return undefined;
      if (before !== prompt) changes.changed.push({ prompt, before });
      next += 1;
    }
    for (let index = next; index < this.list.length; index++) {
      changes.removed.push((this.list[index] as DeepReadonly<Prompt>).id);
    }
    return changes;
  }

  /** Notes that storage holds `list` now, which differs from the last one by `changes`. */
  update(list: readonly DeepReadonly<Prompt>[], changes: PromptChanges): void {
    const { ids } = this;
    this.list = list;
    for (const id of changes.removed) ids.delete(id);
    for (const prompt of [...changes.atStart, ...changes.atEnd]) ids.add(prompt.id);
  }

  /** Notes that the prompts were added at the end of the stored list. */
  append(prompts: readonly DeepReadonly<Prompt>[]): void {
    this.update([...this.list, ...prompts], appending(prompts));
  }

  /** Notes that storage holds `list` now, in an order the changes cannot say. */
  replace(list: readonly DeepReadonly<Prompt>[]): void {
    this.list = list;
    this.knownIds = undefined;
  }
}
