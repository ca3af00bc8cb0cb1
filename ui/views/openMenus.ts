// Which menus of the window are open. A menu answers Escape itself, and while one is open the
// window's keys (n, /, Escape for dialogs) leave it alone.

import { useEffect } from 'react';

const open = new Set<symbol>();

export function anyMenuOpen(): boolean {
  return open.size > 0;
}

/** Counts the menu as open while `isOpen` holds and the component is mounted. */
export function useOpenMenu(isOpen: boolean): void {
  useEffect(() => {
    if (!isOpen) return;
    const menu = Symbol('menu');
    open.add(menu);
    return () => {
      open.delete(menu);
    };
  }, [isOpen]);
}
