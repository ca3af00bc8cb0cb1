// The key-value store the app used before the storage service existed, kept for two jobs: the
// one-time import into the service, and storage for the page when the service is unreachable.
// The database is opened anew for every access so that no connection outlives a call: another
// tab, or the web view's own cleanup, never finds it held open.

export interface LegacyStore {
  /** The stored value, or the fallback when absent or when the store cannot be read at all. */
  get<T>(key: string, fallback: T): Promise<T>;
  put(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
  /** The stored keys that start with the prefix, in key order; none when the store is unreadable. */
  keysStartingWith(prefix: string): Promise<string[]>;
  /**
   * Reads the keys and makes the writes `change` gives for what it read, in one transaction: all
   * of them or none. A read that fails fails the whole update.
   */
  update(
    keys: readonly string[],
    change: (read: ReadonlyMap<string, unknown>) => StoreWrites,
  ): Promise<void>;
}

/** The writes of one update: values to put by key, and keys to delete. */
export interface StoreWrites {
  put: ReadonlyMap<string, unknown>;
  delete: readonly string[];
}

const LEGACY_DATABASE_NAME = 'quillbin';
const LEGACY_DATABASE_VERSION = 1;
const LEGACY_STORE_NAME = 'kv';

function settled<R, T>(request: IDBRequest<R>, read: (result: R) => T): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(read(request.result));
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

function open(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(LEGACY_DATABASE_NAME, LEGACY_DATABASE_VERSION);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(LEGACY_STORE_NAME)) {
        request.result.createObjectStore(LEGACY_STORE_NAME);
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
    request.onblocked = () => reject(new Error('IndexedDB open blocked'));
  });
}

/** Runs one request in its own transaction and resolves once that transaction has committed. */
async function access<R, T>(
  factory: () => IDBFactory | undefined,
  mode: IDBTransactionMode,
  run: (store: IDBObjectStore) => IDBRequest<R>,
  read: (result: R) => T,
): Promise<T> {
  const source = factory();
  if (source === undefined) throw new Error('IndexedDB is not available');
  const db = await open(source);
  try {
    const transaction = db.transaction(LEGACY_STORE_NAME, mode);
    const committed = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      const fail = (fallback: string) => reject(transaction.error ?? new Error(fallback));
      transaction.onerror = () => fail('IndexedDB transaction failed');
      transaction.onabort = () => fail('IndexedDB transaction aborted');
    });
    const request = run(transaction.objectStore(LEGACY_STORE_NAME));
    const [result] = await Promise.all([settled(request, read), committed]);
    return result;
  } finally {
    db.close();
  }
}

/** Runs `update` in one readwrite transaction, its reads and writes chained by callbacks. */
async function updateInOne(
  factory: () => IDBFactory | undefined,
  keys: readonly string[],
  change: (read: ReadonlyMap<string, unknown>) => StoreWrites,
): Promise<void> {
  const source = factory();
  if (source === undefined) throw new Error('IndexedDB is not available');
  const db = await open(source);
  try {
    await new Promise<void>((resolve, reject) => {
      const transaction = db.transaction(LEGACY_STORE_NAME, 'readwrite');
      let failure: unknown;
      transaction.oncomplete = () => resolve();
      const fail = (fallback: string) =>
        reject(failure ?? transaction.error ?? new Error(fallback));
      transaction.onerror = () => fail('IndexedDB transaction failed');
      transaction.onabort = () => fail('IndexedDB transaction aborted');
      const store = transaction.objectStore(LEGACY_STORE_NAME);
      const read = new Map<string, unknown>();
      // The writes are made in the callback of the last read, while the transaction is active.
      const write = () => {
        try {
          const writes = change(read);
          for (const [key, value] of writes.put) store.put(value, key);
          for (const key of writes.delete) store.delete(key);
        } catch (error) {
          failure = error;
          transaction.abort();
        }
      };
      const unique = [...new Set(keys)];
      let left = unique.length;
      if (left === 0) write();
      for (const key of unique) {
        const request = store.get(key);
        request.onsuccess = () => {
          read.set(key, request.result);
          left -= 1;
          if (left === 0) write();
        };
      }
    });
  } finally {
    db.close();
  }
}

/**
 * The legacy store in the given IndexedDB, by default the page's own. Values are stored as
 * structured values, exactly as the first version wrote them.
 */
export function legacyStore(
  factory: () => IDBFactory | undefined = () => globalThis.indexedDB,
): LegacyStore {
  return {
    async get<T>(key: string, fallback: T): Promise<T> {
      try {
        // A cursor tells an absent key from a stored undefined, which a plain get cannot.
        const found = await access(
          factory,
          'readonly',
          (store) => store.openCursor(key),
          (cursor) => (cursor === null ? undefined : { value: cursor.value as unknown }),
        );
        return found === undefined ? fallback : (found.value as T);
      } catch {
        // A page whose old store is unreadable behaves as one that never had one.
        return fallback;
      }
    },
    async put(key, value) {
      await access(
        factory,
        'readwrite',
        (store) => store.put(value, key),
        () => undefined,
      );
    },
    async delete(key) {
      await access(
        factory,
        'readwrite',
        (store) => store.delete(key),
        () => undefined,
      );
    },
    async keysStartingWith(prefix) {
      try {
        return await access(
          factory,
          'readonly',
          // Every key, without a key range: the global IDBKeyRange belongs to the page's own
          // IndexedDB, and the store may be another. A page without the host keeps a small library.
          (store) => store.getAllKeys(),
          (keys) =>
            keys.filter((key): key is string => typeof key === 'string' && key.startsWith(prefix)),
        );
      } catch {
        return [];
      }
    },
    update: (keys, change) => updateInOne(factory, keys, change),
  };
}
