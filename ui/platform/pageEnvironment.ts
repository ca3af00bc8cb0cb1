// The controller's services in the running application, wired in one place: the page's storage,
// the clock and ids, the system clipboard, downloads through the host, the language's
// collation and the gzip engine of share codes.

import { systemClipboard } from './clipboard';
import { downloadFile } from './downloads';
import type { LibraryStorage } from '../storage/LibraryStorage';
import { newId } from '../model/records';
import type { Compare } from '../library/browsing';
import type { LibraryEnvironment } from '../library/LibraryController';
import { shrinkPicture } from './shrinkPicture';
import { showWindowTheme } from './windowTheme';

/**
 * The interface language's collation. Without a language set (the POSIX "C" locale) the web
 * view collates capitals before small letters, so English collation stands in for it.
 */
function collation(): Compare {
  const { locale } = new Intl.Collator().resolvedOptions();
  return new Intl.Collator(locale.includes('-u-va-posix') ? 'en' : locale).compare;
}

export function pageEnvironment(storage: LibraryStorage): LibraryEnvironment {
  return {
    storage,
    now: () => Date.now(),
    newId: () => newId(),
    clipboard: systemClipboard,
    download: downloadFile,
    compare: collation(),
    shrinkPicture,
    showWindowTheme,
  };
}
