import { CircleAlert, Info } from 'lucide-react';

import type { StorageFallback } from '../client/StorageFacade';
import styles from './Banner.module.css';

/**
 * Says when the library on screen is not the stored one: it could not be loaded (so nothing is
 * saved), or storage has fallen back to the browser's own store.
 */
export default function LibraryNotice({
  loadFailure,
  fallback,
}: {
  loadFailure: string | null;
  fallback: StorageFallback | null;
}) {
  if (loadFailure !== null) {
    return (
      <div className={`${styles.banner} ${styles.failure}`} role="alert">
        <span className={styles.text}>
          <CircleAlert size={15} aria-hidden="true" />
          Your library could not be loaded, so changes are not being saved. Close Lumicrate and open
          it again to retry. ({loadFailure})
        </span>
      </div>
    );
  }
  if (fallback === null) return null;
  return (
    <div className={`${styles.banner} ${styles.fallback}`} role="status">
      <span className={styles.text}>
        <Info size={15} aria-hidden="true" />
        {fallbackText(fallback)}
      </span>
    </div>
  );
}

function fallbackText(fallback: StorageFallback): string {
  switch (fallback.cause) {
    case 'no-host':
      return 'Running outside the desktop application: changes are kept in this browser’s store.';
    case 'migration-failed':
      return `Your library database could not be prepared, so changes are kept in the browser store instead. (${fallback.message})`;
    case 'load-failed':
      return `Your library database could not be read, so changes are kept in the browser store instead. (${fallback.message})`;
  }
}
