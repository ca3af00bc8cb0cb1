// A file dropped anywhere but on a picture's drop target does nothing: without this, the web
// view would try to open the file in place of the window.

import { useEffect } from 'react';

function strayFileDrag(event: DragEvent): boolean {
  const carriesFiles = event.dataTransfer?.types.includes('Files') ?? false;
  const onTarget =
    event.target instanceof Element && event.target.closest('[data-drop-target]') !== null;
  return carriesFiles && !onTarget;
}

export function useStrayDropsIgnored(): void {
  useEffect(() => {
    // Text dragged between fields is left alone; only files are refused.
    const refuse = (event: DragEvent) => {
      if (!strayFileDrag(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
    };
    window.addEventListener('dragover', refuse);
    window.addEventListener('drop', refuse);
    return () => {
      window.removeEventListener('dragover', refuse);
      window.removeEventListener('drop', refuse);
    };
  }, []);
}
