import { CircleAlert } from 'lucide-react';

import Modal, { ModalTitle } from './Modal';
import styles from './ConfirmDialog.module.css';

interface ConfirmDialogProps {
  message: string;
  /** What the button that goes ahead says. */
  confirmLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
}

/** The question before a deletion or a tag's merge, above every other dialog. */
export default function ConfirmDialog({
  message,
  confirmLabel = 'Delete',
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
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
            {confirmLabel}
          </button>
        </div>
      </div>
    </Modal>
  );
}
