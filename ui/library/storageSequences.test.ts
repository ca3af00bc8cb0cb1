// The controller's actions against both storages, the host's real storage service (lumicrate-cmd,
// its commands and routes) and the browser's store: after every step, storage holds exactly the
// library on screen (records in order, every picture's bytes) and the histories the step expects.
import { IDBFactory } from 'fake-indexeddb';
import { afterAll, describe, expect, it } from 'vitest';

import { BrowserStorage } from '../client/BrowserStorage';
import { HostStorage } from '../client/HostStorage';
import { legacyStore } from '../client/legacyStore';
import { isPictureUrl } from '../client/LibrarySource';
import type { LibraryStorage } from '../client/LibraryStorage';
import { dataUrlOf, pictureBytesOf } from '../client/pictureBytes';
import { PICTURE_KINDS, promptMetadata, type Prompt } from '../client/records';
import { commandLineService } from '../client/testing/commandLineService';
import { createLibraryController, type LibraryController } from './LibraryController';
import { asLoaded } from './storageCalls';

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
      await c.savePrompt(c.getState().editorTarget as Prompt);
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

/** A prompt as plain data: its record, and each picture as the data URL of its bytes. */
async function plain(storage: LibraryStorage, prompt: Prompt): Promise<Record<string, unknown>> {
  const record: Record<string, unknown> = { ...promptMetadata(prompt) };
  for (const kind of PICTURE_KINDS) {
    const value = prompt[kind];
    if (typeof value !== 'string') continue;
    record[kind] = dataUrlOf(
      isPictureUrl(value) ? await storage.readPicture(value) : pictureBytesOf(value),
    );
  }
  return record;
}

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

    const stored = (await storage.loadLibrary()).prompts as Prompt[];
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
    // Every picture of a history entry is kept whole, as data.
    for (const entry of (await storage.readHistory('a')) as Prompt[]) {
      expect(entry.image).toMatch(/^data:image\/png;base64,/);
    }
  });
});
