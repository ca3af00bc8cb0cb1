// The three keys the window answers anywhere: Escape closes one thing, n opens a new prompt and
// / moves into the search box. A pure function of the key press, the kind of element that has
// the focus and what is open, so the view only translates the DOM event and acts on the effect.

import { DIALOG_NAMES, ESCAPE_ORDER, type Closable } from './dialogs';

export interface KeyPress {
  /** The key as the key event delivers it: "Escape", "n", "N", "/", ... */
  key: string;
  ctrlKey: boolean;
  /** The Windows or Command key. */
  metaKey: boolean;
  /** The tag name of the focused element, if any ("INPUT", "BUTTON", ...). */
  focusedTag: string | null;
  /** The key belongs to a text composition (an input method's candidate window is open). */
  composing?: boolean;
  /** A menu or choice list of the window is open; it answers Escape itself. */
  menuOpen?: boolean;
}

export type KeyEffect =
  | { type: 'close'; target: Closable }
  | { type: 'newPrompt'; preventDefault: true }
  | { type: 'focusSearch'; preventDefault: true }
  | { type: 'none' };

/**
 * Whether the focused element takes typing: any input (check boxes and file pickers included),
 * a text area or a drop-down. A focused button does not.
 */
function focusTakesTyping(tagName: string | null): boolean {
  const tag = tagName?.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
}

export function keyEffect(press: KeyPress, isOpen: (target: Closable) => boolean): KeyEffect {
  // Escape during a composition only ends the composition; an open menu closes itself first.
  if (press.composing || press.menuOpen) return { type: 'none' };
  // Escape works while typing too and closes the top layer first.
  if (press.key === 'Escape') {
    const target = ESCAPE_ORDER.find(isOpen);
    return target === undefined ? { type: 'none' } : { type: 'close', target };
  }
  // Behind a dialog, n and / would throw away what is typed in it or reach a hidden search box.
  if (DIALOG_NAMES.some(isOpen)) return { type: 'none' };
  if (focusTakesTyping(press.focusedTag)) return { type: 'none' };
  // Alt is not checked; Shift+N delivers "N" and so does nothing.
  if (press.ctrlKey || press.metaKey) return { type: 'none' };
  if (press.key === 'n') return { type: 'newPrompt', preventDefault: true };
  if (press.key === '/') return { type: 'focusSearch', preventDefault: true };
  return { type: 'none' };
}
