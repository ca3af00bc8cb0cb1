// The three keys the window answers anywhere: Escape closes one thing, n opens a new prompt and
// / moves into the search box. A pure function of the key press, the kind of element that has
// the focus and what is open, so the view only translates the DOM event and acts on the effect.

/** What Escape can close, in the order in which it closes them: the first open one goes. */
export const ESCAPE_ORDER = [
  'promptEditor',
  'folderEditor',
  'templatesManager',
  'templateFillIn',
  'stylePresetsManager',
  'versionHistory',
  'statistics',
  'help',
  'qrShare',
  'shareCode',
  'variationGroup',
  'selectionMode',
] as const;
export type Closable = (typeof ESCAPE_ORDER)[number];

export interface KeyPress {
  /** The key as the key event delivers it: "Escape", "n", "N", "/", ... */
  key: string;
  ctrlKey: boolean;
  /** The Windows or Command key. */
  metaKey: boolean;
  /** The tag name of the focused element, if any ("INPUT", "BUTTON", ...). */
  focusedTag: string | null;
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
export function focusTakesTyping(tagName: string | null): boolean {
  const tag = tagName?.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
}

export function keyEffect(press: KeyPress, isOpen: (target: Closable) => boolean): KeyEffect {
  // Escape works while typing too, and never answers a confirmation: the confirm dialog is not
  // in the order at all.
  if (press.key === 'Escape') {
    const target = ESCAPE_ORDER.find(isOpen);
    return target === undefined ? { type: 'none' } : { type: 'close', target };
  }
  if (focusTakesTyping(press.focusedTag)) return { type: 'none' };
  // Alt is not checked; Shift+N delivers "N" and so does nothing.
  if (press.ctrlKey || press.metaKey) return { type: 'none' };
  if (press.key === 'n') return { type: 'newPrompt', preventDefault: true };
  if (press.key === '/') return { type: 'focusSearch', preventDefault: true };
  return { type: 'none' };
}

/** "s" after a count that is not 1, as in "Moved 2 prompts"; nothing after exactly 1. */
export function pluralS(count: number): string {
  return count === 1 ? '' : 's';
}
