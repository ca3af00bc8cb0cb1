// The prompt list kept in step with storage: what storage holds after the last load or save, and
// the change batches that bring it to the list on screen. Writes of prompts and pictures run one
// after another, in the order they were asked for, so storage never falls behind the screen.

import { placeOfId, replaceById } from '../model/listEdits';
import type { ChangeBatch, PictureBytes } from '../storage/LibraryStorage';
import type { DeepReadonly } from '../model/deepReadonly';
import { isVideo, PICTURE_KINDS, timestamp, type Prompt } from '../model/records';
import { CoalescedTask, Sequencer } from '../storage/sequencer';
import type { LibraryStore } from './LibraryStore';
import {
  asLoaded,
  metadataOf,
  pictureChangesOf,
  storedPicturesOf,
  type PicturesToStore,
  type StoredPictures,
} from './storageCalls';
import { StoredPrompts } from './storedPrompts';

export class PromptSync {
  /** The writes of prompts and pictures, one after another, in the order they were asked for. */
  private readonly writes = new Sequencer();
  private readonly saving = new CoalescedTask(this.writes, () =>
    this.store.call(() => this.storeChanges()),
  );
  /** The prompts as storage holds them, after the last load or save. */
  private stored = new StoredPrompts([]);
  /** Prompts saved from the editor whose stored version goes into their history. */
  private readonly historyOf = new Set<string>();

  constructor(private readonly store: LibraryStore) {}

  /**
   * Stores the prompt list as it stands when the write starts, as one change batch: the records
   * that differ from what storage holds, their pictures, and the replaced versions of prompts
   * saved from the editor. Changes made while an earlier write runs share one later write, which
   * stores all of them. A failed batch changes nothing in storage, so the next write is again the
   * difference from what storage holds.
   */
  saveAll(): Promise<void> {
    return this.saving.run();
  }

  /** Whether storage holds a version of the prompt, as far as the last load and saves tell. */
  isStored(id: string): boolean {
    return this.stored.has(id);
  }

  /** Keeps the version of the prompt storage holds, if any, in its history at the next save. */
  keepHistoryOf(id: string): void {
    this.historyOf.add(id);
  }

  private async storeChanges(): Promise<void> {
    const { prompts } = this.store.state;
    const stored = this.stored;
    const changes = stored.changesTo(prompts);
    const batch: { -readonly [K in keyof ChangeBatch]: ChangeBatch[K] } = {};
    let withPictures: PicturesToStore[];
    let befores: ReadonlyMap<string, DeepReadonly<Prompt>>;
    if (changes === undefined) {
      // An order the changes cannot say: the whole list, each prompt's pictures against the
      // version of it storage holds.
      befores = new Map(stored.prompts.map((prompt) => [prompt.id, prompt]));
      const listed = new Set(prompts.map((prompt) => prompt.id));
      batch.list = prompts.map(metadataOf);
      batch.remove = [...befores.keys()].filter((id) => !listed.has(id));
      withPictures = prompts
        .filter((prompt) => befores.get(prompt.id) !== prompt)
        .map((prompt) => ({ prompt, before: befores.get(prompt.id) ?? { id: prompt.id } }));
    } else {
      const { atStart, changed, atEnd, removed } = changes;
      befores = new Map(changed.map(({ prompt, before }) => [prompt.id, before]));
      batch.remove = removed;
      batch.atStart = [...atStart, ...changed.map(({ prompt }) => prompt)].map(metadataOf);
      batch.atEnd = atEnd.map(metadataOf);
      withPictures = [
        ...[...atStart, ...atEnd].map((prompt) => ({ prompt, before: { id: prompt.id } })),
        ...changed.filter(({ prompt, before }) => !samePictures(before, prompt)),
      ];
    }
    const asked = [...this.historyOf];
    const savedAt = timestamp(this.store.env.now);
    // Every save from the editor keeps the version it replaces, even one that changed nothing.
    batch.history = asked.flatMap((promptId) => {
      const before = befores.get(promptId) ?? stored.prompts[placeOfId(stored.prompts, promptId)];
      return before === undefined ? [] : [{ promptId, entry: { ...before, savedAt } }];
    });
    batch.pictures = pictureChangesOf(withPictures);
    const empty =
      batch.list === undefined &&
      [batch.remove, batch.atStart, batch.atEnd, batch.pictures, batch.history].every(
        (part) => (part?.length ?? 0) === 0,
      );
    const values = empty ? [] : await this.store.env.storage.applyChanges(batch);
    for (const id of asked) this.historyOf.delete(id);
    this.noteHistories(batch.history, batch.remove);
    const storedPictures = new Map<string, SentPictures>();
    const sentPictures = new Map(withPictures.map(({ prompt }) => [prompt.id, prompt]));
    for (const [id, pictures] of storedPicturesOf(batch.pictures, values)) {
      const sent = sentPictures.get(id);
      if (sent !== undefined) storedPictures.set(id, { sent, stored: pictures });
    }
    this.showStoredPictures(storedPictures);
    const list =
      storedPictures.size === 0
        ? prompts
        : replaceById(prompts, storedPictures, (prompt) =>
            withStored(prompt, storedPictures.get(prompt.id)?.stored),
          );
    if (changes === undefined) stored.replace(list);
    else stored.update(list, changes);
  }

  /**
   * Keeps the state's prompts with a history in step with a stored batch: storage applies the
   * history entries first and the removals, which take their histories, last.
   */
  private noteHistories(
    added: ChangeBatch['history'] = [],
    removed: ChangeBatch['remove'] = [],
  ): void {
    const before = this.store.state.promptsWithHistory;
    const gained = added.some(({ promptId }) => !before.has(promptId));
    const lost = removed.some((id) => before.has(id));
    if (!gained && !lost) return;
    const after = new Set(before);
    for (const { promptId } of added) after.add(promptId);
    for (const id of removed) after.delete(id);
    this.store.update({ promptsWithHistory: after });
  }

  /** Notes the prompt list that storage now holds, as loaded. */
  rememberStored(prompts: readonly DeepReadonly<Prompt>[]): void {
    this.stored = new StoredPrompts(prompts);
  }

  /**
   * Takes prompts out of the list, and out of storage with their pictures and histories. The
   * list on screen loses them at once.
   */
  async deletePrompts(ids: readonly string[]): Promise<void> {
    const gone = new Set(ids);
    this.store.update({
      prompts: this.store.state.prompts.filter((prompt) => !gone.has(prompt.id)),
    });
    await this.saveAll();
  }

  /**
   * Stores the pictures of prompts new to the library, before the prompts join the list: resolves
   * to the prompts as a load gives them back, each picture by what now stands for it (where the
   * host keeps the pictures, the URL of its file). The page so never holds, nor draws, a whole
   * import's pictures as data.
   */
  storeNewPictures(prompts: readonly DeepReadonly<Prompt>[]): Promise<DeepReadonly<Prompt>[]> {
    return this.queueWrite(async () => {
      const changes = pictureChangesOf(
        prompts.map((prompt) => ({ prompt, before: { id: prompt.id } })),
      );
      const values =
        changes.length === 0
          ? []
          : await this.store.env.storage.applyChanges({ pictures: changes });
      const stored = storedPicturesOf(changes, values);
      return prompts.map((prompt) => asLoaded(withStored(prompt, stored.get(prompt.id))));
    });
  }

  /**
   * Stores, as storeNewPictures does, the picture of each prompt new to the library given as its
   * bytes (a file read for it), without making it a data URL first: resolves to the prompts with
   * the image that now stands for it.
   */
  storeNewImages(
    made: readonly { prompt: DeepReadonly<Prompt>; picture: PictureBytes }[],
  ): Promise<DeepReadonly<Prompt>[]> {
    return this.queueWrite(async () => {
      const values = await this.store.env.storage.applyChanges({
        pictures: made.map(({ prompt, picture }) => ({
          promptId: prompt.id,
          kind: 'image',
          picture,
        })),
      });
      return made.map(({ prompt }, index) => asLoaded({ ...prompt, image: values[index] ?? null }));
    });
  }

  /** Takes out again the pictures stored for prompts that never joined the list; as far as it can. */
  discardNewPictures(prompts: readonly DeepReadonly<Prompt>[]): Promise<void> {
    const illustrated = prompts.filter((prompt) => PICTURE_KINDS.some((kind) => prompt[kind]));
    if (illustrated.length === 0) return Promise.resolve();
    const remove = illustrated.map((prompt) => prompt.id);
    return this.queueWrite(() => this.store.env.storage.applyChanges({ remove })).then(
      () => {},
      () => {},
    );
  }

  /** Appends prompts whose pictures are stored (storeNewPictures) to the list, and shows them. */
  appendPrompts(shown: readonly DeepReadonly<Prompt>[]): Promise<void> {
    return this.queueWrite(async () => {
      await this.store.env.storage.applyChanges({ atEnd: shown.map(metadataOf) });
      this.stored.append(shown);
      this.store.update({ prompts: [...this.store.state.prompts, ...shown] });
    });
  }

  /** Runs a write after every write queued before it; its failure ends the action. */
  private queueWrite<T>(work: () => Promise<T>): Promise<T> {
    return this.writes.queue(() => this.store.call(work));
  }

  /**
   * Shows the values that now stand for pictures just stored (a data URL of megabytes becomes the
   * URL of its file), where the prompt on screen still holds the picture that was sent.
   */
  private showStoredPictures(storedPictures: ReadonlyMap<string, SentPictures>): void {
    if (storedPictures.size === 0) return;
    const prompts = replaceById(this.store.state.prompts, storedPictures, (prompt) => {
      const pictures = storedPictures.get(prompt.id) as SentPictures;
      const still: StoredPictures = {};
      for (const kind of PICTURE_KINDS) {
        const value = pictures.stored[kind];
        if (value !== undefined && prompt[kind] === pictures.sent[kind]) still[kind] = value;
      }
      return withStored(prompt, still);
    });
    this.store.update({ prompts });
  }

  /** Shows the new prompt list and stores what changed. */
  async showAndStore(prompts: readonly DeepReadonly<Prompt>[]): Promise<void> {
    this.store.update({ prompts });
    await this.saveAll();
  }
}

/** A prompt as its pictures were sent, and what now stands for those stored. */
interface SentPictures {
  sent: DeepReadonly<Prompt>;
  stored: StoredPictures;
}

/** Whether two versions of a prompt use the same picture kinds with the same pictures. */
function samePictures(before: DeepReadonly<Prompt>, after: DeepReadonly<Prompt>): boolean {
  return (
    isVideo(before) === isVideo(after) &&
    PICTURE_KINDS.every((kind) => (before[kind] ?? null) === (after[kind] ?? null))
  );
}

/** The prompt with the values that now stand for its stored pictures. */
function withStored(
  prompt: DeepReadonly<Prompt>,
  stored: StoredPictures | undefined,
): DeepReadonly<Prompt> {
  if (stored === undefined || Object.keys(stored).length === 0) return prompt;
  return { ...prompt, ...stored };
}
