import { Plus, Sparkles, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';

import DialogHeader from '../widgets/DialogHeader';
import formLook from '../widgets/Form.module.css';
import Modal from '../widgets/Modal';
import styles from './Manager.module.css';

interface ManagerRecord {
  id: string;
  name: string;
}

/** A record's form: its fields, then Cancel and the save button. */
interface ManagerForm {
  fields: ReactNode;
  saveLabel: string;
  /** Drawn at half strength while false; the save itself decides what a click does. */
  ready: boolean;
  onCancel: () => void;
  onSave: () => void;
}

interface ManagerDialogProps<T extends ManagerRecord> {
  title: string;
  subtitle: string;
  newLabel: string;
  emptyText: string;
  nothingText: string;
  records: readonly T[];
  /** What a record without a name is called, in its row and in its buttons' names. */
  unnamed: string;
  /** The line under a record's name. */
  detailOf: (record: T) => string;
  /** Buttons of a row before its delete button, given the name the row shows. */
  actionsOf?: (record: T, name: string) => ReactNode;
  /** The id of the stored record being written, if any. */
  currentId: string | undefined;
  /** The form while a record is written; null shows the pane's prompt to pick one. */
  form: ManagerForm | null;
  /** Starts writing a stored record, or a new one. */
  onWrite: (record: T | undefined) => void;
  onDelete: (record: T) => void;
  /** Closes the manager; a click on the backdrop only when `backdropCloses`. */
  onClose: () => void;
  backdropCloses?: boolean;
}

/**
 * The two-column look of the managers: the records at the left with a button for a new one,
 * the record being written (or a prompt to pick one) at the right, its form ending in Cancel and
 * the save button.
 */
export default function ManagerDialog<T extends ManagerRecord>({
  title,
  subtitle,
  newLabel,
  emptyText,
  nothingText,
  records,
  unnamed,
  detailOf,
  actionsOf,
  currentId,
  form,
  onWrite,
  onDelete,
  onClose,
  backdropCloses = false,
}: ManagerDialogProps<T>) {
  return (
    <Modal
      layer="base"
      dim={45}
      width={760}
      className={styles.panel}
      onBackdropClick={backdropCloses ? onClose : undefined}
    >
      <DialogHeader title={title} subtitle={subtitle} onClose={onClose} />
      <div className={styles.columns}>
        <div className={styles.list}>
          <button type="button" className={styles.newButton} onClick={() => onWrite(undefined)}>
            <Plus size={15} aria-hidden="true" /> {newLabel}
          </button>
          {records.length === 0 && form === null && <p className={styles.empty}>{emptyText}</p>}
          {records.map((record) => {
            // An imported record may have no name; its row and buttons still need one.
            const named = record.name.trim() !== '';
            const name = named ? record.name : unnamed;
            return (
              <div
                key={record.id}
                className={`${styles.row} ${record.id === currentId ? styles.current : ''}`}
              >
                <button type="button" className={styles.rowMain} onClick={() => onWrite(record)}>
                  <span className={named ? styles.rowName : styles.rowUnnamed}>{name}</span>
                  <span className={styles.rowDetail}>{detailOf(record)}</span>
                </button>
                {actionsOf?.(record, name)}
                <button
                  type="button"
                  className={styles.delete}
                  aria-label={`Delete ${name}`}
                  title="Delete"
                  onClick={() => onDelete(record)}
                >
                  <Trash2 size={15} aria-hidden="true" />
                </button>
              </div>
            );
          })}
        </div>
        <div className={styles.pane}>
          {form === null ? (
            <div className={styles.nothing}>
              <Sparkles size={32} aria-hidden="true" />
              <p>{nothingText}</p>
            </div>
          ) : (
            <div className={styles.form}>
              {form.fields}
              <div className={formLook.buttons}>
                <button type="button" className={formLook.secondary} onClick={form.onCancel}>
                  Cancel
                </button>
                <button
                  type="button"
                  className={`${formLook.primary} ${form.ready ? '' : formLook.unready}`}
                  aria-disabled={!form.ready}
                  onClick={form.onSave}
                >
                  {form.saveLabel}
                </button>
              </div>
            </div>
          )}
        </div>
      </div>
    </Modal>
  );
}
