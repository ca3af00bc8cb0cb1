// A file dropped anywhere but on a picture's drop target does nothing: without this, the web
// view would try to open the file in place of the window.

import { useEffect } from 'react';

function onDropTarget(event: DragEvent): boolean {
  return event.target instanceof Element && event.target.closest('[data-drop-target]') !== null;
}

export function useStrayDropsIgnored(): void {
  useEffect(() => {
    const refuse = (event: DragEvent) => {
      if (onDropTarget(event)) return;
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
