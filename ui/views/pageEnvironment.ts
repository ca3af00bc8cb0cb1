// The controller's services in the running application, wired in one place: the page's storage
// facade, the clock and ids, the system clipboard, downloads through the host, the language's
// collation and the gzip engine of share codes.

import { systemClipboard } from '../client/clipboard';
import { downloadFile } from '../client/downloads';
import { pageStorage } from '../client/pageStorage';
import { newId } from '../client/records';
import type { LibraryEnvironment } from '../library/LibraryController';

export function pageEnvironment(): LibraryEnvironment {
  return {
    storage: pageStorage,
    now: () => Date.now(),
    newId: () => newId(),
    clipboard: systemClipboard,
    download: downloadFile,
    compare: new Intl.Collator(undefined).compare,
  };
}
