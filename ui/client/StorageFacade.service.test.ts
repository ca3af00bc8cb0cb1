// The facade's copy of the library against the real storage service: after every write of a
// sequence, each key answers from the copy what a fresh load of the service gives, and the copy
// was loaded again only where the facade could not be sure of it.
import { afterEach, describe, expect, it } from 'vitest';

import { StorageFacade, type Invoke } from './StorageFacade';
import { commandLineService, type CommandLineService } from './testing/commandLineService';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const OTHER = 'data:image/webp;base64,QUJD';
const IDS = ['a', 'b', 'c', 'orphan'];
const KEYS = [
  'qb-prompts-meta',
  'qb-folders',
  'qb-templates',
  'qb-styles',
  'qb-sort',
  'qb-last-backup',
  ...IDS.flatMap((id) =>
    ['qb-img', 'qb-img-start', 'qb-img-end', 'qb-img-ref', 'qb-history'].map(
      (prefix) => `${prefix}:${id}`,
    ),
  ),
];

type Step = [string, (facade: StorageFacade) => Promise<unknown>, { unsure?: boolean }?];

const SEQUENCES: Record<string, Step[]> = {
  'an edit as the window makes it': [
    [
      'prompts',
      (f) =>
        f.save('qb-prompts-meta', [
          { id: 'a', title: 'A' },
          { id: 'b', type: 'video' },
        ]),
    ],
    ['a picture', (f) => f.save('qb-img:a', PNG)],
    ['a frame', (f) => f.save('qb-img-start:b', OTHER)],
    [
      'history',
      (f) =>
        f.save('qb-history:a', [
          { id: 'a', title: 'A0', savedAt: '2026-01-02T00:00:00.000Z', image: PNG },
        ]),
    ],
    [
      'the edit',
      (f) =>
        f.save('qb-prompts-meta', [
          { id: 'a', title: 'A1', rating: 4 },
          { id: 'b', type: 'video' },
        ]),
    ],
    ['sort order', (f) => f.save('qb-sort', 'alpha')],
    ['last backup', (f) => f.save('qb-last-backup', '2026-01-03T00:00:00.000Z')],
    ['a removed picture', (f) => f.remove('qb-img:a')],
    ['a removed history', (f) => f.remove('qb-history:a')],
  ],
  'records the service stores its own way': [
    [
      'prompts',
      (f) =>
        f.save('qb-prompts-meta', [
          { id: 'a' },
          { id: 'b' },
          { title: 'no id' },
          { id: '' },
          'text',
          { id: 'a', title: 'later a' },
        ]),
    ],
    ['a picture', (f) => f.save('qb-img:b', PNG)],
    [
      'a prompt carrying a picture member',
      (f) => f.save('qb-prompts-meta', [{ id: 'b', image: OTHER, note: 'x' }]),
    ],
    [
      'a media type with parameters',
      (f) => f.save('qb-img:b', 'data:image/png;charset=utf-8;base64,QUFB'),
    ],
    ['a data URL without its type', (f) => f.save('qb-img-ref:b', 'data:image/png,QUFB')],
    [
      'folders',
      (f) =>
        f.save('qb-folders', [
          { id: 'f', name: 'F' },
          { id: 7 },
          { id: 'f', name: 'F2' },
          { id: 'g', color: null },
        ]),
    ],
    ['templates', (f) => f.save('qb-templates', [])],
    ['styles', (f) => f.save('qb-styles', [{ id: 's', nested: { deep: [1, 2.5, -0, 'é'] } }])],
    [
      'preferences of every kind',
      async (f) => {
        await f.save('qb-sort', null);
        await f.save('qb-last-backup', { at: 1 });
      },
    ],
  ],
  'histories in the order the service keeps': [
    ['prompts', (f) => f.save('qb-prompts-meta', [{ id: 'c' }])],
    [
      'entries out of order, one time twice',
      (f) =>
        f.save('qb-history:c', [
          { savedAt: '2026-01-01T00:00:00.000Z', v: 1 },
          { savedAt: '2026-03-01T00:00:00.000Z', v: 2 },
          { savedAt: '2026-01-01T00:00:00.000Z', v: 3 },
          { savedAt: '2026-02-01T00:00:00.000Z', v: 4 },
        ]),
    ],
    ['an entry without its time', (f) => f.save('qb-history:c', [{ v: 5 }]), { unsure: true }],
    ['an empty history', (f) => f.save('qb-history:c', [])],
  ],
  'pictures of a prompt not yet in the list': [
    ['prompts', (f) => f.save('qb-prompts-meta', [{ id: 'a' }])],
    ['a picture for an unknown id', (f) => f.save('qb-img:orphan', PNG)],
    [
      'the prompt joins the list',
      (f) => f.save('qb-prompts-meta', [{ id: 'a' }, { id: 'orphan' }]),
    ],
    ['a removal for an unknown id', (f) => f.remove('qb-img-end:nobody')],
    [
      'the prompt leaves the list, its picture stays stored',
      (f) => f.save('qb-prompts-meta', [{ id: 'a' }]),
    ],
    ['and comes back with it', (f) => f.save('qb-prompts-meta', [{ id: 'orphan' }, { id: 'a' }])],
  ],
  'writes at the same time': [
    [
      'prompts and a preference together',
      (f) => Promise.all([f.save('qb-prompts-meta', [{ id: 'a' }]), f.save('qb-sort', 'oldest')]),
      { unsure: true },
    ],
    ['a refused write', (f) => f.save('qb-img:a', 'no comma').catch(() => undefined)],
  ],
};

/** What a facade answers for every key the window reads. */
async function answers(facade: StorageFacade): Promise<Record<string, unknown>> {
  const values = await Promise.all(KEYS.map((key) => facade.load(key, null)));
  return Object.fromEntries(KEYS.map((key, k) => [key, values[k]]));
}

describe('the facade against the real storage service', () => {
  let service: CommandLineService | undefined;
  afterEach(() => service?.dispose());

  it.each(Object.entries(SEQUENCES))('%s: the copy stays what a load gives', async (_, steps) => {
    service = commandLineService();
    const real = service.invoke;
    await real('import_legacy_indexeddb', { data: { prompts: [] } });
    let loads = 0;
    const counting: Invoke = (name, args) => {
      if (name === 'load_app_data') loads += 1;
      return real(name, args);
    };
    const facade = new StorageFacade({ channel: () => counting });
    await facade.load('qb-sort', null);

    let expectedLoads = 1;
    for (const [what, step, { unsure = false } = {}] of steps) {
      await step(facade);
      const fresh = new StorageFacade({ channel: () => real });
      expect(await answers(facade), what).toEqual(await answers(fresh));
      if (unsure) expectedLoads += 1;
      expect(loads, `${what}: loads of the library`).toBe(expectedLoads);
    }
  });
});
