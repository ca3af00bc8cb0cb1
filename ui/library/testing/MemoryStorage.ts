// The browser's storage over an in-memory store, for the controller's tests: keys and values in
// a map, every access logged as "load KEY" (or "load PREFIX*"), "save KEY" or "remove KEY", with
// failures and holds that tests switch on per access. An update logs each of its writes; a
// failure of any of them fails the whole update, which then changes nothing.

import { BrowserStorage } from '../../storage/BrowserStorage';
import type { LegacyStore, StoreWrites } from '../../storage/legacyStore';

function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** A key-value store in memory that logs each access and fails or holds it on request. */
class MemoryStore implements LegacyStore {
  readonly values: Map<string, unknown>;
  readonly calls: string[] = [];
  failWith: (call: string) => string | undefined = () => undefined;
  readonly holds = new Map<string, Promise<void>>();

  constructor(stored: Record<string, unknown>) {
    this.values = new Map(Object.entries(copy(stored)));
  }

  async get<T>(key: string, fallback: T): Promise<T> {
    await this.enter(`load ${key}`);
    return this.values.has(key) ? (copy(this.values.get(key)) as T) : fallback;
  }

  async keysStartingWith(prefix: string): Promise<string[]> {
    await this.enter(`load ${prefix}*`);
    return [...this.values.keys()].filter((key) => key.startsWith(prefix)).sort();
  }

  async put(key: string, value: unknown): Promise<void> {
    await this.enter(`save ${key}`);
    this.values.set(key, copy(value));
  }

  async delete(key: string): Promise<void> {
    await this.enter(`remove ${key}`);
    this.values.delete(key);
  }

  async update(
    keys: readonly string[],
    change: (read: ReadonlyMap<string, unknown>) => StoreWrites,
  ): Promise<void> {
    const read = new Map(keys.map((key) => [key, copy(this.values.get(key))]));
    const writes = change(read);
    const calls = [
      ...[...writes.put.keys()].map((key) => `save ${key}`),
      ...writes.delete.map((key) => `remove ${key}`),
    ];
    for (const call of calls) await this.enter(call);
    for (const [key, value] of writes.put) this.values.set(key, copy(value));
    for (const key of writes.delete) this.values.delete(key);
  }

  private async enter(call: string): Promise<void> {
    this.calls.push(call);
    await this.holds.get(call);
    const message = this.failWith(call);
    if (message !== undefined) throw new Error(message);
  }
}

export class MemoryStorage extends BrowserStorage {
  private readonly memory: MemoryStore;

  constructor(stored: Record<string, unknown> = {}) {
    const memory = new MemoryStore(stored);
    super(memory);
    this.memory = memory;
  }

  get values(): Map<string, unknown> {
    return this.memory.values;
  }

  get calls(): string[] {
    return this.memory.calls;
  }

  /** An access for which this gives a message fails with it, without effect. */
  set failWith(rule: (call: string) => string | undefined) {
    this.memory.failWith = rule;
  }

  /** Holds the next accesses named `call` before they take effect, until the returned release. */
  hold(call: string): () => void {
    let release = () => {};
    this.memory.holds.set(call, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      this.memory.holds.delete(call);
      release();
    };
  }

  /** The stored value under the key, as a copy. */
  get(key: string): unknown {
    return copy(this.memory.values.get(key));
  }
}
