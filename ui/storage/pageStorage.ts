import { BrowserStorage } from './BrowserStorage';
import { HostStorage, pageHost, type Invoke } from './HostStorage';
import { legacyStore } from './legacyStore';
import type { LibraryStorage } from './LibraryStorage';

/**
 * The page's storage for its whole life: the host's storage service where the host's command
 * bridge is in the page (it is put there before any script of the page runs), else the browser's
 * own store.
 */
export function pageStorage(page: Window = window): LibraryStorage {
  const bridge = (page as { lumicrate?: { invoke?: unknown } }).lumicrate;
  if (typeof bridge?.invoke === 'function') {
    return new HostStorage(pageHost(bridge as { invoke: Invoke }), legacyStore());
  }
  return new BrowserStorage(legacyStore(), { cause: 'no-host' });
}

declare global {
  interface Window {
    lumicrateStorage?: LibraryStorage;
  }
}

/**
 * Under WebDriver (the end-to-end test build sets `navigator.webdriver`), the storage is
 * reachable as `window.lumicrateStorage`, so the tests can drive it against the real storage
 * service. The normal application never exposes it.
 */
export function exposeStorageToAutomation(storage: LibraryStorage, page: Window = window): void {
  if (page.navigator.webdriver) page.lumicrateStorage = storage;
}
