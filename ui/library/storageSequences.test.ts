// The controller's actions against both storages, the host's real storage service (lumicrate-cmd,
// its commands and routes) and the browser's store: after every step, storage holds exactly the
// library on screen (records in order, every picture's bytes) and the histories the step expects.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { IDBFactory } from 'fake-indexeddb';
import { afterAll, describe, expect, it } from 'vitest';

import { BrowserStorage } from '../storage/BrowserStorage';
import { HostStorage } from '../storage/HostStorage';
import { legacyStore } from '../storage/legacyStore';
import type { DeepReadonly } from '../model/deepReadonly';
import { promptMetadata, type Prompt } from '../model/records';
import { commandLineService } from '../storage/testing/commandLineService';
import { createLibraryController, type LibraryController } from './LibraryController';
import { asLoaded } from './storageCalls';
import { plain } from './testing/plainPrompt';

const picture = (text: string) => `data:image/png;base64,${btoa(text)}`;
const P1 = picture('first picture');
const P2 = picture('second picture');
const P3 = picture('imported picture');

const at = (seconds: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, seconds)).toISOString();

interface Step {
  name: string;
  act: (controller: LibraryController) => Promise<unknown>;
  /** The titles of each prompt's stored history after the step, newest first. */
  histories: Record<string, string[]>;
}

const byId = (controller: LibraryController, id: string) =>
  controller.getState().prompts.find((prompt) => prompt.id === id)!;

const STEPS: Step[] = [
  {
    name: 'add a prompt with a picture',
    act: (c) => c.savePrompt({ id: 'a', type: 'image', title: 'A', image: P1, createdAt: at(1) }),
    histories: { a: [] },
  },
  {
    name: 'add a prompt without one',
    act: (c) => c.savePrompt({ id: 'b', type: 'image', title: 'B', image: null, createdAt: at(2) }),
    histories: { a: [], b: [] },
  },
  {
    name: 'edit a prompt, its picture unchanged',
    act: (c) => c.savePrompt({ ...byId(c, 'a'), title: 'A2' }),
    histories: { a: ['A'], b: [] },
  },
  {
    name: 'edit a prompt with a new picture',
    act: (c) => c.savePrompt({ ...byId(c, 'a'), title: 'A3', image: P2 }),
    histories: { a: ['A2', 'A'], b: [] },
  },
  {
    name: 'duplicate an illustrated prompt',
    act: (c) => c.duplicate(byId(c, 'a')),
    histories: { a: ['A2', 'A'], b: [], id1: [] },
  },
  {
    name: 'pin a prompt',
    act: (c) => c.togglePin('b'),
    histories: { a: ['A2', 'A'], b: [], id1: [] },
  },
  {
    name: 'move a selection',
    act: async (c) => {
      c.toggleSelectionMode();
      c.toggleSelected('a');
      c.toggleSelected('b');
      await c.moveSelection('animals');
    },
    histories: { a: ['A2', 'A'], b: [], id1: [] },
  },
  {
    name: 'restore the first version',
    act: async (c) => {
      await c.openHistory('a');
      const first = c.getState().historyView!.entries.at(-1)!;
      c.restoreVersion(first);
      await c.savePrompt(c.getState().editorTarget as DeepReadonly<Prompt>);
    },
    histories: { a: ['A3', 'A2', 'A'], b: [], id1: [] },
  },
  {
    name: 'import a file',
    act: (c) =>
      c.importFile(
        new Blob([
          JSON.stringify({
            prompts: [
              { id: 'c', title: 'C', image: P3, createdAt: at(3) },
              { id: 'a', title: 'not taken' },
            ],
          }),
        ]),
      ),
    histories: { a: ['A3', 'A2', 'A'], b: [], id1: [], c: [] },
  },
  {
    name: 'delete a prompt',
    act: (c) => {
      c.askToDeletePrompt('b');
      return c.confirmDeletion();
    },
    histories: { a: ['A3', 'A2', 'A'], b: [], id1: [], c: [] },
  },
];

const IMPLEMENTATIONS = [
  [
    "the host's storage service",
    () => {
      const service = commandLineService();
      const storage = new HostStorage(
        service,
        legacyStore(() => new IDBFactory()),
        {
          error: () => {},
        },
      );
      return { storage, dispose: () => service.dispose() };
    },
  ],
  [
    "the browser's store",
    () => {
      const database = new IDBFactory();
      return { storage: new BrowserStorage(legacyStore(() => database)), dispose: () => {} };
    },
  ],
] as const;

describe.each(IMPLEMENTATIONS)('the library kept in %s', (_, open) => {
  const { storage, dispose } = open();
  afterAll(dispose);
  let tick = 0;
  const controller = createLibraryController({
    storage,
    now: () => Date.parse(at(10)) + ++tick * 1000,
    newId: (() => {
      let ids = 0;
      return () => `id${++ids}`;
    })(),
    clipboard: { writeText: async () => {} },
    download: () => {},
    compare: new Intl.Collator('en').compare,
  });

  it.each(STEPS)('holds what the window shows after: $name', async ({ act, histories }) => {
    if (controller.getState().loading) await controller.start();
    expect(await act(controller)).not.toBe(false);

    const loaded = await storage.loadLibrary();
    const stored = loaded.prompts as Prompt[];
    const shown = controller.getState().prompts.map((prompt) => asLoaded(prompt));
    expect(await Promise.all(stored.map((prompt) => plain(storage, asLoaded(prompt))))).toEqual(
      await Promise.all(shown.map((prompt) => plain(storage, prompt))),
    );
    for (const [id, titles] of Object.entries(histories)) {
      const history = (await storage.readHistory(id)) as Prompt[];
      expect(
        history.map((entry) => entry.title),
        id,
      ).toEqual(titles);
    }
    // Which prompts have a history, as a load names them and as the window has kept them since.
    const withHistory = Object.keys(histories)
      .filter((id) => histories[id]?.length)
      .sort();
    expect([...(loaded.historyIds as string[])].sort()).toEqual(withHistory);
    expect([...controller.getState().promptsWithHistory].sort()).toEqual(withHistory);
    // Every picture of a history entry is kept whole, as data.
    for (const entry of (await storage.readHistory('a')) as Prompt[]) {
      expect(entry.image).toMatch(/^data:image\/png;base64,/);
    }
  });
});

/** The prompts table as rows (id, text, updated_at), in list order. */
function promptRows(dataHome: string): string {
  const database = path.join(dataHome, 'com.quillbin.desktop', 'quillbin.sqlite');
  return execFileSync('sqlite3', [
    database,
    'SELECT id, json, updated_at FROM prompts ORDER BY rowid',
  ]).toString();
}

const exported = (prompts: unknown[]) => new Blob([JSON.stringify({ prompts })]);

/** Sequences of actions that change a few prompts each, and one save that fails on the way. */
const SEQUENCES: [string, (c: LibraryController, failNext: () => void) => Promise<unknown>][] = [
  [
    'edits, stars, ratings and pins in place',
    async (c) => {
      await c.savePrompt({ id: 'a', type: 'image', title: 'A', createdAt: at(1) });
      await c.savePrompt({ id: 'b', type: 'image', title: 'B', createdAt: at(2) });
      await c.toggleFavorite('a');
      await c.rate('b', 4);
      await c.togglePin('a');
      await c.savePrompt({ ...byId(c, 'b'), title: 'B2' });
    },
  ],
  [
    'new prompts at the top after imports at the end',
    async (c) => {
      await c.importFile(
        exported([
          { id: 'c', title: 'C' },
          { id: 'd', title: 'D' },
        ]),
      );
      await c.savePrompt({ id: 'e', type: 'image', title: 'E', createdAt: at(3) });
      await c.duplicate(byId(c, 'c'));
      await c.importShareCode([
        { id: 'f', title: 'F' },
        { id: 'c', title: 'not taken' },
      ]);
      await c.toggleFavorite('d');
    },
  ],
  [
    'a whole file imported twice, the second time all skipped',
    async (c) => {
      const file = exported(
        Array.from({ length: 50 }, (_, n) => ({ id: `x${n}`, title: `X${n}` })),
      );
      await c.importFile(file);
      await c.importFile(file);
      await c.toggleFavorite('x49');
    },
  ],
  [
    'deletions, a moved selection and a deleted folder',
    async (c) => {
      for (const id of ['a', 'b', 'c', 'd']) {
        await c.savePrompt({ id, type: 'image', title: id, createdAt: at(4) });
      }
      c.toggleSelectionMode();
      c.toggleSelected('a');
      c.toggleSelected('c');
      await c.moveSelection('animals');
      c.askToDeletePrompt('b');
      await c.confirmDeletion();
      c.askToDeleteFolder({ id: 'animals', name: 'Animals' });
      await c.confirmDeletion();
      c.askToDeletePrompt('d');
      await c.confirmDeletion();
    },
  ],
  [
    'a save that fails, then the next change',
    async (c, failNext) => {
      await c.savePrompt({ id: 'a', type: 'image', title: 'A', createdAt: at(1) });
      await c.savePrompt({ id: 'b', type: 'image', title: 'B', createdAt: at(2) });
      failNext();
      expect(await c.toggleFavorite('a')).toBe(false);
      // The refused star stays on screen, so storage must have it after the next save.
      expect(byId(c, 'a').favorite).toBe(true);
      await c.rate('b', 2);
      await c.savePrompt({ id: 'c', type: 'image', title: 'C', createdAt: at(3) });
    },
  ],
];

describe('prompt writes of a few records', () => {
  it.each(SEQUENCES)(
    'leave the rows a whole-list save leaves: %s',
    async (_, act) => {
      const service = commandLineService();
      const whole = commandLineService();
      try {
        let failing = false;
        const storage = new HostStorage(
          {
            ...service,
            invoke: (name, args) => {
              if (failing && name !== 'load_app_data') {
                failing = false;
                return Promise.reject(new Error('disk full'));
              }
              return service.invoke(name, args);
            },
            request: (method, path, body) => {
              if (failing && method === 'POST') {
                failing = false;
                return Promise.resolve(new Response('disk full', { status: 500 }));
              }
              return service.request(method, path, body);
            },
          },
          legacyStore(() => new IDBFactory()),
          { error: () => {} },
        );
        let ids = 0;
        const controller = createLibraryController({
          storage,
          now: () => Date.parse(at(10)),
          newId: () => `id${++ids}`,
          clipboard: { writeText: async () => {} },
          download: () => {},
          compare: new Intl.Collator('en').compare,
        });
        await controller.start();
        await act(controller, () => (failing = true));
        storage.retry();

        await whole.invoke('save_prompts', {
          prompts: controller.getState().prompts.map(promptMetadata),
        });
        const rows = promptRows(service.dataHome);
        expect(rows).not.toBe('');
        expect(rows).toBe(promptRows(whole.dataHome));
      } finally {
        service.dispose();
        whole.dispose();
      }
    },
    30_000,
  );
});
