import { CircleAlert, Info } from 'lucide-react';

import type { StorageFallback } from '../storage/LibraryStorage';
import styles from './Banner.module.css';

/**
 * Says when the library on screen is not the stored one: it could not be opened (so nothing is
 * saved until "Try again" opens it), or the page runs outside the application and keeps its
 * changes in the browser's store.
 */
export default function LibraryNotice({
  loadFailure,
  fallback,
  onRetry,
}: {
  loadFailure: string | null;
  fallback: StorageFallback | null;
  onRetry: () => void;
}) {
  if (loadFailure !== null) {
    return (
      <div className={`${styles.banner} ${styles.failure}`} role="alert">
        <span className={styles.text}>
          <CircleAlert size={15} aria-hidden="true" />
          Your library could not be opened, so changes are not being saved. ({loadFailure})
        </span>
        <button type="button" className={styles.end} onClick={onRetry}>
          Try again
        </button>
      </div>
    );
  }
  if (fallback === null) return null;
  return (
    <div className={`${styles.banner} ${styles.fallback}`} role="status">
      <span className={styles.text}>
        <Info size={15} aria-hidden="true" />
        Running outside the desktop application: changes are kept in this browser’s store.
      </span>
    </div>
  );
}
