import { hostLibrarySource } from './LibrarySource';
import { StorageFacade } from './StorageFacade';

/**
 * The page's one storage facade: its cache and its mode last for the life of the page. Run by
 * the host, it reads the library without picture bytes; pictures load by URL.
 */
export const pageStorage = new StorageFacade({ source: hostLibrarySource });

declare global {
  interface Window {
    lumicrateStorage?: StorageFacade;
  }
}

/**
 * Under WebDriver (the end-to-end test build sets `navigator.webdriver`), the facade is reachable
 * as `window.lumicrateStorage`, so the tests can drive it against the real storage service. The
 * normal application never exposes it.
 */
export function exposeStorageToAutomation(page: Window = window): void {
  if (page.navigator.webdriver) page.lumicrateStorage = pageStorage;
}
