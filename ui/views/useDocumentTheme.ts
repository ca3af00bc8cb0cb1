import { useLayoutEffect } from 'react';

import type { LibraryController } from '../library/LibraryController';
import { useLibrary } from './useLibrary';

/**
 * Marks the page's root with the chosen look, which assets/tokens.css turns into its
 * color-scheme: System follows the desktop, Light and Dark are fixed. Set before the browser
 * paints, so a change never shows a frame of the old look.
 */
export function useDocumentTheme(controller: LibraryController): void {
  const theme = useLibrary(controller, (state) => state.theme);
  useLayoutEffect(() => {
    document.documentElement.dataset.theme = theme;
  }, [theme]);
}
