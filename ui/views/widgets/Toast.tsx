import { Check, CircleAlert, LoaderCircle } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';

import styles from './Toast.module.css';

/** How long a message stays on screen. */
export const TOAST_MS = 2500;

interface ToastProps {
  message: string;
  /** A failure has its own icon and colour. */
  tone: 'success' | 'failure';
  /** Tells a new message from the same text shown again, so the timer starts anew. */
  serial: number;
  onClose: (serial: number) => void;
}

/** The outcome of an action, for a moment. */
export default function Toast({ message, tone, serial, onClose }: ToastProps) {
  useEffect(() => {
    const timer = setTimeout(() => onClose(serial), TOAST_MS);
    return () => clearTimeout(timer);
  }, [serial, onClose]);

  return (
    <div className={`${styles.toast} ${tone === 'failure' ? styles.failure : ''}`}>
      {tone === 'failure' ? (
        <CircleAlert size={16} className={styles.alert} aria-hidden="true" />
      ) : (
        <Check size={16} className={styles.check} aria-hidden="true" />
      )}
      <span>{message}</span>
    </div>
  );
}

/**
 * The regions the toast appears in: a success goes into a polite status region, which stays in
 * the page so that each new message is announced; a failure is an alert, announced as it appears.
 */
export function ToastRegions({
  tone,
  children,
}: {
  tone: 'success' | 'failure' | undefined;
  children: ReactNode;
}) {
  return (
    <>
      <div className={styles.region} role="status" aria-live="polite" aria-atomic="true">
        {tone === 'success' && children}
      </div>
      {tone === 'failure' && (
        <div className={styles.region} role="alert" aria-live="assertive" aria-atomic="true">
          {children}
        </div>
      )}
    </>
  );
}

/** What long work is under way (an export, an import), shown above the toast until it ends. */
export function WorkingNotice({ label }: { label: string }) {
  return (
    <div className={`${styles.toast} ${styles.working}`} role="status">
      <LoaderCircle size={16} className={styles.spinner} aria-hidden="true" />
      <span>{label}</span>
    </div>
  );
}
