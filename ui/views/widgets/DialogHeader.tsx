import { X } from 'lucide-react';
import type { ReactNode } from 'react';

import { ModalTitle } from './Modal';
import styles from './DialogHeader.module.css';

/** A dialog's header: an optional icon, the title (which names the dialog), a line under it, and the close icon. */
export default function DialogHeader({
  title,
  subtitle,
  icon,
  onClose,
}: {
  title: string;
  subtitle?: string;
  icon?: ReactNode;
  onClose: () => void;
}) {
  return (
    <div className={styles.header}>
      {icon}
      <div className={styles.titles}>
        <ModalTitle className={styles.heading}>{title}</ModalTitle>
        {subtitle !== undefined && <p className={styles.subtitle}>{subtitle}</p>}
      </div>
      <button
        type="button"
        className={styles.close}
        aria-label="Close"
        title="Close"
        onClick={onClose}
      >
        <X size={18} aria-hidden="true" />
      </button>
    </div>
  );
}
