import { describe, expect, it } from 'vitest';

import { BrowserStorage } from './BrowserStorage';
import { HostStorage } from './HostStorage';
import { exposeStorageToAutomation, pageStorage } from './pageStorage';

describe('page storage', () => {
  it("is the host's storage service where the host's bridge is in the page, else the browser's", () => {
    const hosted = { lumicrate: { invoke: () => Promise.resolve(null) } } as unknown as Window;
    expect(pageStorage(hosted)).toBeInstanceOf(HostStorage);
    const alone = pageStorage({} as Window);
    expect(alone).toBeInstanceOf(BrowserStorage);
    expect(alone.fallback).toEqual({ cause: 'no-host' });
  });

  it('is reachable from the page only under automation', () => {
    const storage = pageStorage({} as Window);
    const driven = { navigator: { webdriver: true } } as unknown as Window;
    const normal = { navigator: { webdriver: false } } as unknown as Window;
    exposeStorageToAutomation(storage, driven);
    exposeStorageToAutomation(storage, normal);
    expect(driven.lumicrateStorage).toBe(storage);
    expect(normal.lumicrateStorage).toBeUndefined();
  });
});
