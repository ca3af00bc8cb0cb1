import { CircleAlert } from 'lucide-react';

import Modal, { ModalTitle } from './Modal';
import styles from './ConfirmDialog.module.css';

interface ConfirmDialogProps {
  message: string;
  onConfirm: () => void;
  onCancel: () => void;
}

/** The question before a deletion, above every other dialog. It serves deletions only. */
export default function ConfirmDialog({ message, onConfirm, onCancel }: ConfirmDialogProps) {
  return (
    <Modal
      layer="confirm"
      dim={40}
      width={380}
      role="alertdialog"
      className={styles.panel}
      onBackdropClick={onCancel}
    >
      <div className={styles.body}>
        <div className={styles.question}>
          <CircleAlert size={22} className={styles.icon} aria-hidden="true" />
          <ModalTitle asChild>
            <p className={styles.message}>{message}</p>
          </ModalTitle>
        </div>
        <div className={styles.buttons}>
          <button type="button" className={styles.cancel} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className={styles.delete} onClick={onConfirm}>
            Delete
          </button>
        </div>
      </div>
    </Modal>
  );
}
