import { X } from 'lucide-react';

import type { ModalLook } from '../widgets/Modal';
import Modal, { ModalTitle } from '../widgets/Modal';
import styles from './PlaceholderDialog.module.css';

interface PlaceholderDialogProps extends ModalLook {
  title: string;
  onClose: () => void;
  /** Whether a click beside the panel closes the dialog. */
  backdropCloses: boolean;
}

/** A dialog whose content comes in a later version; it opens and closes like the real one. */
export default function PlaceholderDialog({
  title,
  onClose,
  backdropCloses,
  ...look
}: PlaceholderDialogProps) {
  return (
    <Modal {...look} onBackdropClick={backdropCloses ? onClose : undefined}>
      <div className={styles.header}>
        <ModalTitle className={styles.heading}>{title}</ModalTitle>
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
      <p className={styles.text}>This part of Lumicrate is coming in the next version.</p>
    </Modal>
  );
}
