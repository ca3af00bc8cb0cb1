import { StorageFacade } from './StorageFacade';

/** The page's one storage facade: its cache and its mode last for the life of the page. */
export const pageStorage = new StorageFacade();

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
