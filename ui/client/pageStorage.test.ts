import { describe, expect, it } from 'vitest';

import { exposeStorageToAutomation, pageStorage } from './pageStorage';

describe('page storage', () => {
  it('is reachable from the page only under automation', () => {
    const driven = { navigator: { webdriver: true } } as unknown as Window;
    const normal = { navigator: { webdriver: false } } as unknown as Window;
    exposeStorageToAutomation(driven);
    exposeStorageToAutomation(normal);
    expect(driven.lumicrateStorage).toBe(pageStorage);
    expect(normal.lumicrateStorage).toBeUndefined();
  });
});
