import { Check, LoaderCircle } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';

import styles from './Toast.module.css';

/** How long a message stays on screen. */
export const TOAST_MS = 2500;

interface ToastProps {
  message: string;
  /** Tells a new message from the same text shown again, so the timer starts anew. */
  serial: number;
  onClose: (serial: number) => void;
}

/** The outcome of an action, for a moment; a polite live region, so screen readers say it. */
export default function Toast({ message, serial, onClose }: ToastProps) {
  useEffect(() => {
    const timer = setTimeout(() => onClose(serial), TOAST_MS);
    return () => clearTimeout(timer);
  }, [serial, onClose]);

  return (
    <div className={styles.toast}>
      <Check size={16} className={styles.check} aria-hidden="true" />
      <span>{message}</span>
    </div>
  );
}

/** The region the toast appears in; it stays in the page so a new message is announced. */
export function ToastRegion({ children }: { children: ReactNode }) {
  return (
    <div className={styles.region} role="status" aria-live="polite" aria-atomic="true">
      {children}
    </div>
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
