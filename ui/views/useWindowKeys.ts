// The window's keys: Escape closes the top layer, n opens a new prompt and / moves into the
// search box. Listened for before any widget sees the key, so that what the controller closes
// is decided once; an open menu and a running text composition keep their Escape.

import { useEffect, type RefObject } from 'react';

import type { LibraryController } from '../library/LibraryController';
import { anyMenuOpen } from './openMenus';

export function useWindowKeys(
  controller: LibraryController,
  searchBox: RefObject<HTMLInputElement | null>,
): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const effect = controller.pressKey({
        key: event.key,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        focusedTag: document.activeElement?.tagName ?? null,
        composing: event.isComposing || event.keyCode === 229,
        menuOpen: anyMenuOpen(),
      });
      if (effect.type === 'newPrompt' || effect.type === 'focusSearch') event.preventDefault();
      if (effect.type === 'focusSearch') searchBox.current?.focus();
    };
    window.addEventListener('keydown', onKeyDown, { capture: true });
    return () => window.removeEventListener('keydown', onKeyDown, { capture: true });
  }, [controller, searchBox]);
}
