// Ordered asynchronous work: each task starts once every task queued before it has settled,
// whether that one succeeded or failed. Storage calls and the controller's writes go through
// one each, so storage takes the changes in the order they were made.

export class Sequencer {
  private last: Promise<unknown> = Promise.resolve();
  /** Tasks queued and not yet settled. */
  private unsettled = 0;

  /**
   * Runs `task` after every task queued before it; resolves or rejects as the task does. With
   * none queued it starts at once, within the caller's turn: a write then reaches the host before
   * the window renders the change it made, instead of after.
   */
  queue<T>(task: () => Promise<T>): Promise<T> {
    const start = () => task();
    const run =
      this.unsettled === 0
        ? new Promise<T>((resolve) => resolve(start()))
        : this.last.then(start, start);
    this.unsettled += 1;
    this.last = run.catch(() => undefined).finally(() => (this.unsettled -= 1));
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
    if (this.pending !== undefined) return this.pending;
    let started = false;
    const run = this.sequencer.queue(() => {
      started = true;
      this.pending = undefined;
      return this.task();
    });
    // A run that started at once takes no later call's changes.
    if (!started) this.pending = run;
    return run;
  }
}
