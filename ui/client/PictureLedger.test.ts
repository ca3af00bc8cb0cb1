import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';

import { pictureKey } from './keyRoute';
import { legacyStore } from './legacyStore';
import { PICTURE_KINDS } from './records';
import { StorageFacade } from './StorageFacade';
import { FakeStorageService, type CommandStage } from './testing/FakeStorageService';
import { seeded } from './testing/seeded';

type Op =
  | { type: 'save'; key: string; value: unknown }
  | { type: 'remove'; key: string }
  | { type: 'load'; key: string }
  | { type: 'wait'; ticks: number };
/** Lanes run concurrently; a lane's steps run one after another; a step's ops run together. */
type Batch = Op[][][];

/**
 * How the fake service orders commands. 'any order': each command takes effect after its own
 * random delay, so commands sent together may run in any order. 'arrival order': commands take
 * effect as they arrive and only their answers are delayed, as a host running them one by one.
 */
type Ordering = 'any order' | 'arrival order';

const IDS = ['a', 'b', 'c'];
const UNLISTED = 'u';
const VALUES = ['data:image/png;base64,QQ==', 'data:,2'];

function pick<T>(random: () => number, items: readonly T[]): T {
  return items[Math.floor(random() * items.length)] as T;
}

/**
 * A session of the library as the app drives it: every change saves the prompt list and then
 * saves or removes all four pictures of every listed prompt, while loads and other writes run
 * alongside. Two different writes to one picture key in one batch would make the final state
 * depend on the order the service runs them in, so they are planned only when it keeps to the
 * arrival order.
 */
function plan(seed: number, batches: number, ordering: Ordering): Batch[] {
  const random = seeded(seed);
  const listed = new Set(IDS);
  const pictures = new Map<string, string | null>();
  let undo: [string, string | null][] = [];
  const keysOf = (id: string) => PICTURE_KINDS.map((kind) => pictureKey(kind, id));
  const allKeys = [...IDS, UNLISTED].flatMap(keysOf);
  // Now and then a value the service refuses, whose key stays unknown afterwards.
  const someValue = () => {
    const roll = random();
    return roll < 0.3 ? null : roll < 0.35 ? 'broken' : pick(random, VALUES);
  };
  const write = (key: string, value: string | null): Op =>
    value === null ? { type: 'remove', key } : { type: 'save', key, value };
  const wait = (most: number): Op => ({ type: 'wait', ticks: Math.floor(random() * most) });
  const loads = (): Op[] => {
    const ops: Op[] = [];
    for (let n = Math.floor(random() * 3); n > 0; n--) {
      ops.push({ type: 'load', key: pick(random, ['qb-prompts-meta', 'qb-sort', ...allKeys]) });
    }
    return ops;
  };
  const result: Batch[] = [];
  for (let n = 0; n < batches; n++) {
    const lanes: Op[][][] = [];
    let libraryPictures: Op[] = [];
    if (random() < 0.8) {
      if (random() < 0.1) {
        const id = pick(random, IDS);
        if (listed.has(id)) listed.delete(id);
        else listed.add(id);
      }
      if (random() < 0.3) {
        // Undo: the previous change comes back, which is where stale knowledge would show.
        for (const [key, value] of undo) pictures.set(key, value);
        undo = [];
      } else {
        undo = [];
        for (let changes = Math.floor(random() * 3); changes > 0; changes--) {
          const key = pick(random, IDS.flatMap(keysOf));
          undo.push([key, pictures.get(key) ?? null]);
          pictures.set(key, someValue());
        }
      }
      const ids = IDS.filter((id) => listed.has(id));
      libraryPictures = ids.flatMap(keysOf).map((key) => write(key, pictures.get(key) ?? null));
      // A second writer on one library key, sent right after the library's own write so both
      // are in flight together: the same write, or (when the service keeps to the arrival
      // order, so the later one wins in both runs) a different one.
      const echoed =
        libraryPictures.length > 0 && random() < 0.3 ? pick(random, libraryPictures) : undefined;
      const echo =
        echoed === undefined || ordering === 'any order' || !('key' in echoed)
          ? echoed
          : write(echoed.key, someValue());
      lanes.push([
        [{ type: 'save', key: 'qb-prompts-meta', value: ids.map((id) => ({ id, n })) }],
        [
          ...(random() < 0.5 ? loads() : []),
          ...libraryPictures,
          ...(echo === undefined ? [] : [echo]),
        ],
      ]);
    }
    if (random() < 0.5) lanes.push([[wait(20)], loads(), loads()]);
    if (random() < 0.3) {
      const history = `qb-history:${pick(random, IDS)}`;
      const other: Op[] = [
        { type: 'save', key: 'qb-sort', value: pick(random, ['newest', 'alpha']) },
        { type: 'save', key: history, value: [{ savedAt: String(n) }] },
        { type: 'remove', key: history },
      ];
      lanes.push([[pick(random, other)]]);
    }
    if (random() < 0.3) {
      // The pictures of a prompt the list does not hold, which no bundle tells about.
      lanes.push([[wait(30)], [write(pick(random, keysOf(UNLISTED)), someValue())]]);
    }
    result.push(lanes);
  }
  return result;
}

/** Random delays of each command, from their own seed. */
function jitter(
  seed: number,
  ordering: Ordering,
): (name: string, stage: CommandStage) => Promise<void> {
  const random = seeded(seed);
  return async (_, stage) => {
    if (stage === 'effect' && ordering === 'arrival order') return;
    for (let ticks = Math.floor(random() * 6); ticks > 0; ticks--) await Promise.resolve();
  };
}

async function replay(
  batches: Batch[],
  ordering: Ordering,
  skipKnownPictures: boolean,
  seed: number,
) {
  const service = new FakeStorageService({ pause: jitter(seed, ordering) });
  service.migrated = true;
  const factory = new IDBFactory();
  const facade = new StorageFacade({
    channel: () => service.invoke,
    legacyStore: legacyStore(() => factory),
    skipKnownPictures,
  });
  const outcomes: string[] = [];
  const perform = async (op: Op) => {
    if (op.type === 'wait') {
      for (let tick = 0; tick < op.ticks; tick++) await Promise.resolve();
      return;
    }
    try {
      if (op.type === 'load') await facade.load(op.key, null);
      else if (op.type === 'save') await facade.save(op.key, op.value);
      else await facade.remove(op.key);
      outcomes.push(`${op.type} ${op.key}: ok`);
    } catch (error) {
      outcomes.push(`${op.type} ${op.key}: ${String(error)}`);
    }
  };
  // The state after every batch: a wrong skip may be healed by a later change of the same key.
  const states: unknown[] = [];
  for (const lanes of batches) {
    await Promise.all(
      lanes.map(async (steps) => {
        for (const step of steps) await Promise.all(step.map(perform));
      }),
    );
    states.push(service.state());
  }
  const pictureCommands = service.count('save_prompt_asset') + service.count('remove_prompt_asset');
  return { states, outcomes: outcomes.sort(), pictureCommands };
}

describe('skipping known pictures', () => {
  it.each(
    (['any order', 'arrival order'] as const).flatMap((ordering) =>
      [1, 2, 3, 4, 5, 6].map((seed) => [ordering, seed] as const),
    ),
  )('stores the same as sending everything (%s, seed %i)', async (ordering, seed) => {
    const batches = plan(seed, 150, ordering);
    const sent = await replay(batches, ordering, false, seed * 7919);
    const skipped = await replay(batches, ordering, true, seed * 7919);

    expect(skipped.states).toEqual(sent.states);
    expect(skipped.outcomes).toEqual(sent.outcomes);
    expect(skipped.pictureCommands).toBeGreaterThan(0);
    expect(skipped.pictureCommands * 3).toBeLessThan(sent.pictureCommands);
  });

  it('keeps a save that completed while an older bundle was on its way', async () => {
    let releaseLoad: (() => void) | undefined;
    const service = new FakeStorageService({
      pause: (name, stage) =>
        name === 'load_app_data' && stage === 'answer' && releaseLoad === undefined
          ? new Promise((resolve) => (releaseLoad = resolve))
          : Promise.resolve(),
    });
    service.migrated = true;
    await service.invoke('save_prompts', { prompts: [{ id: 'p' }] });
    const facade = new StorageFacade({ channel: () => service.invoke });

    // The bundle is taken while p has no picture, and arrives only after the save succeeded.
    const load = facade.load('qb-img:p', 'none');
    await new Promise((resolve) => setTimeout(resolve, 0));
    await facade.save('qb-img:p', 'data:,p');
    releaseLoad?.();
    expect(await load).toBe('none');

    // The bundle shows no picture, but the save is newer: the removal must be sent.
    await facade.remove('qb-img:p');
    expect(service.calls.at(-1)?.name).toBe('remove_prompt_asset');
    expect(service.state().pictures).toEqual({});
  });

  it('skips only what a bundle or a successful command showed', async () => {
    const service = new FakeStorageService();
    service.migrated = true;
    await service.invoke('save_prompts', { prompts: [{ id: 'p' }, { id: '' }] });
    await service.invoke('save_prompt_asset', { promptId: 'p', kind: 'image', dataUrl: 'data:,1' });
    await service.invoke('save_prompt_asset', { promptId: '', kind: 'image', dataUrl: 'data:,e' });
    const facade = new StorageFacade({ channel: () => service.invoke });
    await facade.load('qb-prompts-meta', []);

    // [operation, key, value, whether a command is sent]
    const table: ['save' | 'remove', string, unknown, boolean][] = [
      ['save', 'qb-img:p', 'data:,1', false],
      ['remove', 'qb-img-end:p', null, false],
      ['remove', 'qb-img:', null, true], // the service lists no pictures for an empty id
      ['remove', 'qb-img:unlisted', null, true],
      ['remove', 'qb-img:unlisted', null, false],
      ['save', 'qb-img:p', 'data:,2', true],
      ['save', 'qb-img:p', 'data:,2', false],
      ['save', 'qb-img:p', 'broken', true],
      ['save', 'qb-img:p', 'data:,2', true], // the failure left the key unknown
      ['save', 'qb-img:p', 'data:,2', false],
    ];
    for (const [operation, key, value, sends] of table) {
      const before = service.calls.length;
      await (operation === 'save' ? facade.save(key, value) : facade.remove(key)).catch(() => {});
      const sent = service.calls.length > before;
      expect([operation, key, value, sent]).toEqual([operation, key, value, sends]);
    }
  });
});
