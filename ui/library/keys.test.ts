import { describe, expect, it } from 'vitest';

import { ESCAPE_ORDER, type Closable } from './dialogs';
import { keyEffect, type KeyPress } from './keys';

const press = (key: string, extra: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  focusedTag: null,
  ...extra,
});
const openOnly =
  (...open: Closable[]) =>
  (target: Closable) =>
    open.includes(target);

describe('keys', () => {
  it('closes the top layer first, one thing per press', () => {
    const open = new Set<Closable>(['selectionMode', 'versionHistory', 'promptEditor', 'confirm']);
    const closed: string[] = [];
    for (;;) {
      const effect = keyEffect(press('Escape', { focusedTag: 'TEXTAREA' }), (target) =>
        open.has(target),
      );
      if (effect.type !== 'close') break;
      closed.push(effect.target);
      open.delete(effect.target);
    }
    // The confirm dialog goes first, the history view before the editor beneath it, and
    // selection mode last.
    expect(closed).toEqual(['confirm', 'versionHistory', 'promptEditor', 'selectionMode']);
    expect(keyEffect(press('Escape'), openOnly('variationGroup', 'selectionMode'))).toEqual({
      type: 'close',
      target: 'variationGroup',
    });
    expect(keyEffect(press('Escape'), openOnly())).toEqual({ type: 'none' });
    expect(ESCAPE_ORDER).toHaveLength(16);
  });

  it('leaves Escape to an open menu and to a text composition', () => {
    const open = openOnly('promptEditor');
    expect(keyEffect(press('Escape', { menuOpen: true }), open)).toEqual({ type: 'none' });
    expect(keyEffect(press('Escape', { composing: true }), open)).toEqual({ type: 'none' });
    expect(keyEffect(press('Escape'), open)).toEqual({ type: 'close', target: 'promptEditor' });
  });

  it('takes n and / only away from typing and without Ctrl or the Windows key', () => {
    const cases: [KeyPress, string][] = [
      [press('n'), 'newPrompt'],
      [press('n', { focusedTag: 'BUTTON' }), 'newPrompt'],
      [press('/', { focusedTag: 'DIV' }), 'focusSearch'],
      [press('n', { focusedTag: 'INPUT' }), 'none'],
      [press('/', { focusedTag: 'textarea' }), 'none'],
      [press('n', { focusedTag: 'SELECT' }), 'none'],
      [press('n', { ctrlKey: true }), 'none'],
      [press('n', { metaKey: true }), 'none'],
      [press('N'), 'none'],
      [press('x'), 'none'],
      [press('n', { menuOpen: true }), 'none'],
      [press('/', { menuOpen: true, focusedTag: 'BUTTON' }), 'none'],
    ];
    for (const [keyPress, effect] of cases) {
      expect(keyEffect(keyPress, openOnly('selectionMode')).type, JSON.stringify(keyPress)).toBe(
        effect,
      );
    }
  });

  it('does nothing with n and / while a dialog is open, even on one of its buttons', () => {
    for (const dialog of ['promptEditor', 'confirm', 'shareCode'] as const) {
      for (const key of ['n', '/']) {
        expect(keyEffect(press(key, { focusedTag: 'BUTTON' }), openOnly(dialog))).toEqual({
          type: 'none',
        });
      }
    }
  });
});
