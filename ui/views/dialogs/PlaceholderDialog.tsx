import type { ModalLook } from '../widgets/Modal';
import DialogHeader from '../widgets/DialogHeader';
import Modal from '../widgets/Modal';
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
      <DialogHeader title={title} onClose={onClose} />
      <p className={styles.text}>This part of Lumicrate is coming in the next version.</p>
    </Modal>
  );
}
