import { describe, expect, it } from 'vitest';

import { CoalescedTask, Sequencer } from './sequencer';

/** A promise with its resolve and reject at hand. */
function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('Sequencer', () => {
  it('starts each task once the one before it has settled, failed or not', async () => {
    const sequencer = new Sequencer();
    const log: string[] = [];
    const first = deferred();
    const a = sequencer.queue(async () => {
      log.push('a starts');
      await first.promise;
      log.push('a ends');
    });
    const b = sequencer.queue(async () => {
      log.push('b runs');
      throw new Error('b failed');
    });
    const c = sequencer.queue(async () => {
      log.push('c runs');
      return 3;
    });
    await Promise.resolve();
    expect(log).toEqual(['a starts']);
    first.reject(new Error('a failed'));
    await expect(a).rejects.toThrow('a failed');
    await expect(b).rejects.toThrow('b failed');
    await expect(c).resolves.toBe(3);
    expect(log).toEqual(['a starts', 'b runs', 'c runs']);
  });
});

describe('Sequencer, idle', () => {
  it('starts a task at once when none is queued, and the next after it', async () => {
    const sequencer = new Sequencer();
    const log: string[] = [];
    const first = deferred();
    const a = sequencer.queue(async () => {
      log.push('a');
      await first.promise;
    });
    expect(log).toEqual(['a']);
    const b = sequencer.queue(async () => {
      log.push('b');
    });
    expect(log).toEqual(['a']);
    first.resolve();
    await Promise.all([a, b]);
    expect(log).toEqual(['a', 'b']);
    // Idle again: the next starts at once; one that throws at once rejects.
    const c = sequencer.queue(() => {
      throw new Error('c failed');
    });
    await expect(c).rejects.toThrow('c failed');
  });
});

describe('CoalescedTask', () => {
  it('starts at once when idle, and gives a call made meanwhile a run of its own', async () => {
    const sequencer = new Sequencer();
    const during = deferred();
    let runs = 0;
    const task = new CoalescedTask(sequencer, async () => {
      runs += 1;
      if (runs === 1) await during.promise;
    });
    const first = task.run();
    expect(runs).toBe(1);
    const second = task.run();
    expect(second).not.toBe(first);
    expect(task.run()).toBe(second);
    during.resolve();
    await Promise.all([first, second]);
    expect(runs).toBe(2);
  });

  it('gives calls made before the queued run starts one run, and a call during it the next', async () => {
    const sequencer = new Sequencer();
    const busy = deferred();
    void sequencer.queue(() => busy.promise);
    let runs = 0;
    const during = deferred();
    const task = new CoalescedTask(sequencer, async () => {
      runs += 1;
      if (runs === 1) await during.promise;
    });
    const first = task.run();
    expect(task.run()).toBe(first);
    busy.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(runs).toBe(1);
    const second = task.run();
    expect(second).not.toBe(first);
    during.resolve();
    await Promise.all([first, second]);
    expect(runs).toBe(2);
  });
});
