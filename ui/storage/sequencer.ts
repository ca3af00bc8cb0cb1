// Ordered asynchronous work: each task starts once every task queued before it has settled,
// whether that one succeeded or failed. Storage calls and the controller's writes go through
// one each, so storage takes the changes in the order they were made.

export class Sequencer {
  private last: Promise<unknown> = Promise.resolve();

  /** Runs `task` after every task queued before it; resolves or rejects as the task does. */
  queue<T>(task: () => Promise<T>): Promise<T> {
    const run = this.last.then(task, task);
    this.last = run.catch(() => undefined);
    return run;
  }
}

/**
 * A task that many callers ask for while it waits its turn in a sequencer: every call made before
 * the queued run starts shares that run, which so takes in all of their changes; a call made
 * while it runs queues the next one.
 */
export class CoalescedTask {
  private pending: Promise<void> | undefined;

  constructor(
    private readonly sequencer: Sequencer,
    private readonly task: () => Promise<void>,
  ) {}

  run(): Promise<void> {
    this.pending ??= this.sequencer.queue(() => {
      this.pending = undefined;
      return this.task();
    });
    return this.pending;
  }
}
