import { ImagePlus } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent } from 'react';

import { DIALOG_NAMES } from '../library/dialogs';
import styles from './ImageDrop.module.css';
import { IMAGE_TYPES } from './Sidebar';
import { useController, useLibrary } from './useLibrary';

function carriesFiles(event: DragEvent): boolean {
  return event.dataTransfer?.types.includes('Files') ?? false;
}

/**
 * Pictures dropped on the main window become prompts. This web view gives a drop on an ordinary
 * element no files, while a drop on a file input works: so while files are dragged over the
 * window (and no dialog is open), a file input covers the main area and takes them.
 */
export default function ImageDrop() {
  const controller = useController();
  const dialogOpen = useLibrary(controller, (state) =>
    DIALOG_NAMES.some((name) => controller.isOpen(name, state)),
  );
  const [dragging, setDragging] = useState(false);
  const depth = useRef(0);

  useEffect(() => {
    const enter = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth.current += 1;
      setDragging(true);
    };
    const leave = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setDragging(false);
    };
    const end = () => {
      depth.current = 0;
      setDragging(false);
    };
    window.addEventListener('dragenter', enter);
    window.addEventListener('dragleave', leave);
    window.addEventListener('drop', end);
    window.addEventListener('dragend', end);
    return () => {
      window.removeEventListener('dragenter', enter);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('drop', end);
      window.removeEventListener('dragend', end);
    };
  }, []);

  if (!dragging || dialogOpen) return null;

  const onChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.currentTarget.files ?? []);
    setDragging(false);
    depth.current = 0;
    if (files.length > 0) void controller.importImages(files);
  };

  return (
    <div className={styles.cover} data-drop-target>
      <div className={styles.hint} aria-hidden="true">
        <ImagePlus size={32} />
      </div>
      <input
        type="file"
        multiple
        accept={IMAGE_TYPES}
        className={styles.input}
        aria-label="Import images"
        onChange={onChosen}
      />
    </div>
  );
}
