// Random sequences of the window's actions against both storages, with failures injected: a
// request refused before storage sees it, and a batch that fails part-way inside storage. After
// every step, storage must hold the library as the controller last stored it (the screen after a
// step that succeeded; the state before a failed one), with the histories a simple model expects,
// and every action must have cost exactly one request. A seed that ever fails joins
// REGRESSION_SEEDS, so that it runs for good.
import { IDBFactory } from 'fake-indexeddb';
import { afterAll, describe, expect, it } from 'vitest';

import { BrowserStorage } from '../storage/BrowserStorage';
import { HostStorage, type HostConnection } from '../storage/HostStorage';
import type { LibraryStorage } from '../storage/LibraryStorage';
import { legacyStore, type LegacyStore } from '../storage/legacyStore';
import type { DeepReadonly } from '../model/deepReadonly';
import { type Prompt } from '../model/records';
import { commandLineService } from '../storage/testing/commandLineService';
import { seeded } from './testing/seeded';
import { createLibraryController, type LibraryController } from './LibraryController';
import { asLoaded } from './storageCalls';
import { plain } from './testing/plainPrompt';

/** Seeds that once failed; each runs beside the random ones. */
const REGRESSION_SEEDS: number[] = [];
const RANDOM_SEEDS = [1, 2, 3, 4, 5, 6];
const STEPS = 30;

type Failure = 'refused' | 'part-way';

/** A storage with failures to inject, and the number of write requests it has taken. */
interface Harnessed {
  storage: LibraryStorage;
  failNext(failure: Failure): void;
  requests(): number;
  dispose(): void;
}

/**
 * The host's storage over the real service. A batch made to fail part-way gains a last record
 * without an id: the service has written the batch's history and pictures when it refuses it,
 * and must roll them back.
 */
function hostStorage(): Harnessed {
  const service = commandLineService();
  let failing: Failure | undefined;
  let requests = 0;
  const poisoned = (body: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> => {
    const text = new TextDecoder('latin1').decode(body);
    const lineEnd = text.indexOf('\n');
    const header = JSON.parse(new TextDecoder().decode(body.subarray(0, lineEnd))) as {
      end?: unknown[];
    };
    header.end = [...(header.end ?? []), { title: 'no id' }];
    const head = new TextEncoder().encode(JSON.stringify(header));
    const changed = new Uint8Array(head.length + body.length - lineEnd);
    changed.set(head);
    changed.set(body.subarray(lineEnd), head.length);
    return changed;
  };
  const host: HostConnection = {
    invoke: (name, args) => {
      if (!name.startsWith('get_')) requests += 1;
      return service.invoke(name, args);
    },
    request: (method, path, body) => {
      if (method === 'GET') return service.request(method, path, body);
      requests += 1;
      const failure = failing;
      failing = undefined;
      if (failure === 'refused') return Promise.resolve(new Response('refused', { status: 500 }));
      if (failure === 'part-way' && body !== undefined) {
        return service.request(method, path, poisoned(body));
      }
      return service.request(method, path, body);
    },
  };
  const storage = new HostStorage(
    host,
    legacyStore(() => new IDBFactory()),
    { error: () => {} },
  );
  return {
    storage,
    failNext: (failure) => (failing = failure),
    requests: () => requests,
    dispose: () => service.dispose(),
  };
}

/**
 * The browser's store over an in-memory IndexedDB. A batch made to fail part-way writes a value
 * IndexedDB cannot store after its own writes, which aborts the transaction they are in.
 */
function browserStorage(): Harnessed {
  const store = legacyStore(() => database);
  const database = new IDBFactory();
  let failing: Failure | undefined;
  let requests = 0;
  const take = () => {
    requests += 1;
    const failure = failing;
    failing = undefined;
    if (failure === 'refused') throw new Error('refused');
    return failure;
  };
  const harnessed: LegacyStore = {
    get: (key, fallback) => store.get(key, fallback),
    keysStartingWith: (prefix) => store.keysStartingWith(prefix),
    put: async (key, value) => {
      take();
      await store.put(key, value);
    },
    delete: async (key) => {
      take();
      await store.delete(key);
    },
    update: async (keys, change) => {
      const failure = take();
      await store.update(keys, (read) => {
        const writes = change(read);
        if (failure !== 'part-way') return writes;
        return { ...writes, put: new Map([...writes.put, ['unstorable', () => {}]]) };
      });
    },
  };
  return {
    storage: new BrowserStorage(harnessed),
    failNext: (failure) => (failing = failure),
    requests: () => requests,
    dispose: () => {},
  };
}

const picture = (n: number) => `data:image/png;base64,${btoa(`picture ${n}`)}`;

const library = (storage: LibraryStorage, prompts: readonly DeepReadonly<Prompt>[]) =>
  Promise.all(prompts.map((prompt) => plain(storage, asLoaded(prompt))));

/** One random action on the library, named for the log. */
function randomAction(
  random: () => number,
  controller: LibraryController,
  serial: number,
): { name: string; edits?: string; act: () => Promise<boolean> } {
  const prompts = controller.getState().prompts;
  const pick = () => prompts[Math.floor(random() * prompts.length)] as DeepReadonly<Prompt>;
  const roll = prompts.length === 0 ? 0 : random();
  const createdAt = new Date(Date.UTC(2026, 0, 1, 0, 0, serial)).toISOString();
  if (roll < 0.2) {
    const video = random() < 0.3;
    const record: Prompt = video
      ? {
          id: `r${serial}`,
          type: 'video',
          title: `R${serial}`,
          startFrame: picture(serial),
          createdAt,
        }
      : {
          id: `r${serial}`,
          type: 'image',
          title: `R${serial}`,
          image: random() < 0.6 ? picture(serial) : null,
          createdAt,
        };
    return { name: `add ${record.id}`, act: () => controller.savePrompt(record) };
  }
  const prompt = pick();
  const { id } = prompt;
  if (roll < 0.35) {
    return {
      name: `edit the text of ${id}`,
      edits: id,
      act: () => controller.savePrompt({ ...prompt, title: `T${serial}` }),
    };
  }
  if (roll < 0.5) {
    const kind = prompt.type === 'video' ? 'endFrame' : 'image';
    const value = random() < 0.8 ? picture(serial) : null;
    return {
      name: `edit the text and ${kind} of ${id}`,
      edits: id,
      act: () => controller.savePrompt({ ...prompt, title: `P${serial}`, [kind]: value }),
    };
  }
  if (roll < 0.62) return { name: `star ${id}`, act: () => controller.toggleFavorite(id) };
  if (roll < 0.7) return { name: `rate ${id}`, act: () => controller.rate(id, 1 + (serial % 5)) };
  if (roll < 0.76) return { name: `pin ${id}`, act: () => controller.togglePin(id) };
  if (roll < 0.86) return { name: `duplicate ${id}`, act: () => controller.duplicate(prompt) };
  if (roll < 0.94) {
    return {
      name: `delete ${id}`,
      act: () => {
        controller.askToDeletePrompt(id);
        return controller.confirmDeletion();
      },
    };
  }
  const other = pick().id;
  return {
    name: `move ${id} and ${other}`,
    act: () => {
      controller.toggleSelectionMode();
      controller.toggleSelected(id);
      if (other !== id) controller.toggleSelected(other);
      return controller.moveSelection('animals');
    },
  };
}

const IMPLEMENTATIONS = [
  ["the host's storage service", hostStorage],
  ["the browser's store", browserStorage],
] as const;

describe.each(IMPLEMENTATIONS)('random actions on the library kept in %s', (_, open) => {
  const opened: Harnessed[] = [];
  afterAll(() => opened.forEach((harnessed) => harnessed.dispose()));

  it.each([...REGRESSION_SEEDS, ...RANDOM_SEEDS])(
    'keep storage as the controller stored it, a request an action, with seed %i',
    async (seed) => {
      const harnessed = open();
      opened.push(harnessed);
      const { storage } = harnessed;
      const random = seeded(seed);
      let ids = 0;
      let tick = 0;
      const controller = createLibraryController({
        storage,
        now: () => Date.UTC(2026, 1, 1) + ++tick * 1000,
        newId: () => `id${++ids}`,
        clipboard: { writeText: async () => {} },
        download: () => {},
        compare: new Intl.Collator('en').compare,
      });
      await controller.start();

      // The model: what storage holds after the last step that succeeded, the titles of each
      // prompt's history, and the editor saves whose replaced version is yet to be kept.
      let stored = await library(storage, []);
      const histories = new Map<string, string[]>();
      const pendingHistory = new Set<string>();
      const log: string[] = [];
      for (let serial = 1; serial <= STEPS; serial++) {
        const action = randomAction(random, controller, serial);
        const failure: Failure | undefined =
          random() < 0.25 ? (random() < 0.5 ? 'refused' : 'part-way') : undefined;
        log.push(`${action.name}${failure === undefined ? '' : `, ${failure}`}`);
        const where = `seed ${seed}, after:\n  ${log.join('\n  ')}`;
        if (failure !== undefined) harnessed.failNext(failure);
        if (action.edits !== undefined) pendingHistory.add(action.edits);
        const requestsBefore = harnessed.requests();
        const succeeded = await action.act();
        expect(harnessed.requests() - requestsBefore, where).toBe(1);
        expect(succeeded, where).toBe(failure === undefined);
        if (controller.getState().selectionMode) controller.toggleSelectionMode();

        const shown = controller.getState().prompts;
        if (succeeded) {
          const titles = new Map(stored.map((record) => [record.id, record.title]));
          const onScreen = new Set(shown.map((prompt) => prompt.id));
          for (const id of pendingHistory) {
            if (titles.has(id) && onScreen.has(id)) {
              histories.set(
                id,
                [String(titles.get(id)), ...(histories.get(id) ?? [])].slice(0, 10),
              );
            }
          }
          pendingHistory.clear();
          for (const id of histories.keys()) if (!onScreen.has(id)) histories.delete(id);
          stored = await library(storage, shown);
        }
        const loaded = (await storage.loadLibrary()).prompts as Prompt[];
        expect(await library(storage, loaded), where).toEqual(stored);
        for (const record of stored) {
          const history = (await storage.readHistory(String(record.id))) as Prompt[];
          expect(
            history.map((entry) => entry.title),
            `${where}\nthe history of ${String(record.id)}`,
          ).toEqual(histories.get(String(record.id)) ?? []);
        }
      }
    },
    60_000,
  );
});
