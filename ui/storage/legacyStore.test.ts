import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';

import { legacyStore } from './legacyStore';

describe('legacyStore', () => {
  it('keeps structured values, tells absent from stored undefined, and deletes', async () => {
    const factory = new IDBFactory();
    const store = legacyStore(() => factory);
    const when = new Date(Date.UTC(2024, 0, 2));
    await store.put('qb-last-backup', when);
    await store.put('qb-folders', [{ id: 'f', tags: new Set(['x']) }]);
    await store.put('qb-undefined', undefined);

    const reopened = legacyStore(() => factory);
    expect(await reopened.get('qb-last-backup', null)).toEqual(when);
    expect(await reopened.get('qb-folders', [])).toEqual([{ id: 'f', tags: new Set(['x']) }]);
    expect(await reopened.get('qb-undefined', 'fallback')).toBeUndefined();
    expect(await reopened.get('qb-absent', 'fallback')).toBe('fallback');

    await reopened.delete('qb-folders');
    expect(await store.get('qb-folders', 'gone')).toBe('gone');
  });

  it('reads the fallback when the store fails, and lets writes fail loudly', async () => {
    const broken = legacyStore(() => undefined);
    expect(await broken.get('qb-sort', 'newest')).toBe('newest');
    await expect(broken.put('qb-sort', 'alpha')).rejects.toThrow('IndexedDB is not available');

    // A value that cannot be cloned fails the put itself, inside a working database.
    const store = legacyStore(() => new IDBFactory());
    await expect(store.put('qb-sort', () => 'alpha')).rejects.toThrow();
  });
});
