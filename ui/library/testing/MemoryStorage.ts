// An in-memory stand-in for the storage facade: keys and values in a map, every call logged as
// "load KEY", "save KEY" or "remove KEY", with failures and holds that tests switch on per call.

import type { StorageFallback } from '../../client/StorageFacade';
import type { LibraryStorage } from '../libraryStorage';

function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

export class MemoryStorage implements LibraryStorage {
  readonly values: Map<string, unknown>;
  readonly calls: string[] = [];
  fallback: StorageFallback | undefined;
  /** A call for which this gives a message fails with it, without effect. */
  failWith: (call: string) => string | undefined = () => undefined;
  private readonly holds = new Map<string, Promise<void>>();

  constructor(stored: Record<string, unknown> = {}) {
    this.values = new Map(Object.entries(copy(stored)));
  }

  /** Holds the next calls named `call` before they take effect, until the returned release. */
  hold(call: string): () => void {
    let release = () => {};
    this.holds.set(call, new Promise<void>((resolve) => (release = resolve)));
    return () => {
      this.holds.delete(call);
      release();
    };
  }

  /** The stored value under the key, as a copy. */
  get(key: string): unknown {
    return copy(this.values.get(key));
  }

  async load<T>(key: string, fallback: T): Promise<T> {
    await this.enter(`load ${key}`);
    return this.values.has(key) ? (copy(this.values.get(key)) as T) : fallback;
  }

  async save(key: string, value: unknown): Promise<void> {
    await this.enter(`save ${key}`);
    this.values.set(key, copy(value));
  }

  async remove(key: string): Promise<void> {
    await this.enter(`remove ${key}`);
    this.values.delete(key);
  }

  private async enter(call: string): Promise<void> {
    this.calls.push(call);
    await this.holds.get(call);
    const message = this.failWith(call);
    if (message !== undefined) throw new Error(message);
  }
}
