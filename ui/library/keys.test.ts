import { describe, expect, it } from 'vitest';

import { ESCAPE_ORDER, keyEffect, pluralS, type Closable, type KeyPress } from './keys';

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
  it('closes the first open thing of the Escape order, one per press', () => {
    const open = new Set<Closable>(['selectionMode', 'versionHistory', 'promptEditor']);
    const closed: string[] = [];
    for (;;) {
      const effect = keyEffect(press('Escape', { focusedTag: 'TEXTAREA' }), (target) =>
        open.has(target),
      );
      if (effect.type !== 'close') break;
      closed.push(effect.target);
      open.delete(effect.target);
    }
    // The editor goes before the history view opened over it; selection mode goes last.
    expect(closed).toEqual(['promptEditor', 'versionHistory', 'selectionMode']);
    expect(keyEffect(press('Escape'), openOnly('variationGroup', 'selectionMode'))).toEqual({
      type: 'close',
      target: 'variationGroup',
    });
    expect(keyEffect(press('Escape'), openOnly())).toEqual({ type: 'none' });
    expect(ESCAPE_ORDER).toHaveLength(12);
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
    ];
    for (const [keyPress, effect] of cases) {
      expect(keyEffect(keyPress, openOnly('promptEditor')).type, JSON.stringify(keyPress)).toBe(
        effect,
      );
    }
  });

  it('adds the plural s for every count but one', () => {
    expect([0, 1, 2, 11].map((count) => `${count} prompt${pluralS(count)}`)).toEqual([
      '0 prompts',
      '1 prompt',
      '2 prompts',
      '11 prompts',
    ]);
  });
});
