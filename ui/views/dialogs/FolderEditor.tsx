import { useRef, useState } from 'react';

import { FOLDER_COLORS, NEW_FOLDER_COLOR } from '../../model/catalogues';
import type { DeepReadonly } from '../../model/deepReadonly';
import type { Folder } from '../../model/records';
import Modal, { ModalTitle } from '../widgets/Modal';
import form from '../widgets/Form.module.css';
import styles from './FolderEditor.module.css';

interface FolderEditorProps {
  /** The folder to edit, or an empty record for a new one. */
  folder: DeepReadonly<Partial<Folder>>;
  /** Resolves to whether the folder was saved (the controller then closes the editor). */
  onSave: (folder: DeepReadonly<Folder>) => Promise<boolean>;
  onClose: () => void;
  newId: () => string;
}

/** Creates a folder, or renames and recolours one. */
export default function FolderEditor({ folder, onSave, onClose, newId }: FolderEditorProps) {
  const nameField = useRef<HTMLInputElement>(null);
  const [name, setName] = useState(folder.name ?? '');
  const [color, setColor] = useState(folder.color ?? NEW_FOLDER_COLOR);
  // One id per opening: a second click while saving, or a retry after a failure, never makes a
  // second folder.
  const [id] = useState(() => folder.id ?? newId());
  const saving = useRef(false);
  const blank = name.trim() === '';

  const save = async () => {
    if (blank || saving.current) return;
    saving.current = true;
    try {
      await onSave({ id, name: name.trim(), color });
    } finally {
      saving.current = false;
    }
  };

  return (
    <Modal
      layer="base"
      dim={40}
      width={340}
      className={styles.panel}
      initialFocus={nameField}
      onBackdropClick={onClose}
    >
      <ModalTitle className={styles.heading}>
        {folder.id === undefined ? 'New Folder' : 'Edit Folder'}
      </ModalTitle>
      <input
        ref={nameField}
        className={form.field}
        placeholder="Folder name"
        aria-label="Folder name"
        value={name}
        onChange={(event) => setName(event.currentTarget.value)}
      />
      <div className={styles.palette}>
        {FOLDER_COLORS.map((swatch) => (
          <button
            key={swatch}
            type="button"
            className={`${styles.swatch} ${swatch === color ? styles.chosen : ''}`}
            style={{ background: swatch }}
            aria-label={`Colour ${swatch}`}
            aria-pressed={swatch === color}
            onClick={() => setColor(swatch)}
          />
        ))}
      </div>
      <div className={form.buttons}>
        <button type="button" className={form.secondary} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className={`${form.primary} ${blank ? form.unready : ''}`}
          aria-disabled={blank}
          onClick={() => void save()}
        >
          Save
        </button>
      </div>
    </Modal>
  );
}
