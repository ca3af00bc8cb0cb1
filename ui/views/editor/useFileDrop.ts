// Dropping a picture file on a drop target. In this web view a file dropped on an ordinary
// element arrives without its file list, while a drop on a file input works; so while a drag
// is over the target, the target's own file input covers it and takes the drop. A drop that
// does carry its files (another engine, or a drop on the target's edge) is read directly.

import { useRef, useState, type DragEvent } from 'react';

export interface FileDrop {
  highlighted: boolean;
  /** Handlers for the target element. */
  targetProps: {
    'data-drop-target': true;
    onDragEnter: (event: DragEvent<HTMLElement>) => void;
    onDragOver: (event: DragEvent<HTMLElement>) => void;
    onDragLeave: (event: DragEvent<HTMLElement>) => void;
    onDrop: (event: DragEvent<HTMLElement>) => void;
  };
}

/** The first file of a drop: from its file list, else the first dragged item that is a file. */
export function droppedFile(transfer: DataTransfer | null): File | undefined {
  if (transfer === null) return undefined;
  const listed = transfer.files[0];
  if (listed !== undefined) return listed;
  for (const item of Array.from(transfer.items ?? [])) {
    if (item.kind === 'file') {
      const file = item.getAsFile();
      if (file !== null) return file;
    }
  }
  return undefined;
}

function isFileInput(target: EventTarget): boolean {
  return target instanceof HTMLInputElement && target.type === 'file';
}

/**
 * Counts drag-enter and drag-leave events, so the highlight stays on while the pointer crosses
 * the target's inner elements (the covering file input among them).
 */
export function useFileDrop(onFile: (file: File) => void): FileDrop {
  const depth = useRef(0);
  const [highlighted, setHighlighted] = useState(false);

  return {
    highlighted,
    targetProps: {
      'data-drop-target': true,
      onDragEnter: (event) => {
        event.preventDefault();
        depth.current += 1;
        setHighlighted(true);
      },
      onDragOver: (event) => {
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
        setHighlighted(true);
      },
      onDragLeave: () => {
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setHighlighted(false);
      },
      onDrop: (event) => {
        depth.current = 0;
        setHighlighted(false);
        // The covering file input takes its drop itself and reports it as a change.
        if (isFileInput(event.target)) return;
        event.preventDefault();
        const file = droppedFile(event.dataTransfer);
        if (file !== undefined) onFile(file);
      },
    },
  };
}
