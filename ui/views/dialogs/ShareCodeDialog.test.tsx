import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { encodeShareCode } from '../../formats/shareCode';
import ShareCodeDialog from './ShareCodeDialog';

const PROMPTS = [
  { id: 'a', title: 'Fox', promptText: 'a red fox' },
  { id: 'b', title: 'Owl', promptText: 'an owl at dusk', rating: 4 },
];

function renderDialog(initialCode: string, onImport = vi.fn(async (_: unknown[]) => true)) {
  const copyCode = vi.fn(async (_: string) => true);
  render(
    <ShareCodeDialog
      initialCode={initialCode}
      onImport={onImport}
      onClose={() => {}}
      copyCode={copyCode}
    />,
  );
  const field = screen.getByRole('textbox', { name: 'Share code' }) as HTMLTextAreaElement;
  return { onImport, copyCode, field };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const type = (field: HTMLTextAreaElement, value: string) =>
  fireEvent.change(field, { target: { value } });

afterEach(() => vi.useRealTimers());

describe('the share-code dialog, importing', () => {
  it('imports the prompts of a pasted code, blanks around it included', async () => {
    const { onImport, field } = renderDialog('');
    expect(screen.getByRole('dialog', { name: 'Import from Code' })).toBeTruthy();
    expect(field.readOnly).toBe(false);
    expect(field.placeholder).toBe('Paste your QB1: share code here…');

    // Nothing to import while the field holds only blanks.
    type(field, '  \n ');
    expect(button('Import').getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(button('Import'));
    expect(onImport).not.toHaveBeenCalled();

    type(field, `\n  ${await encodeShareCode(PROMPTS)}  \n`);
    expect(button('Import').getAttribute('aria-disabled')).toBe('false');
    fireEvent.click(button('Import'));
    await waitFor(() => expect(onImport).toHaveBeenCalledWith(PROMPTS));
  });

  it.each([
    ['a text without the prefix', 'hello there', 'Not a valid share code — must start with "QB1:"'],
    [
      'a code that is not a list',
      'QB1:H4sIAEL-IWsAA6uuBQBDv6ajAgAAAA',
      'Invalid share code: expected an array of prompts',
    ],
  ])(
    'shows why %s is refused, keeps the text, and clears the error on typing',
    async (_, text, message) => {
      const { onImport, field } = renderDialog('');
      type(field, text);
      fireEvent.click(button('Import'));
      expect((await screen.findByRole('alert')).textContent).toBe(message);
      expect(field.value).toBe(text);
      expect(field.getAttribute('aria-invalid')).toBe('true');
      expect(onImport).not.toHaveBeenCalled();
      expect(button('Import').getAttribute('aria-disabled')).toBe('false');

      type(field, text + ' ');
      expect(screen.queryByRole('alert')).toBeNull();
      expect(field.getAttribute('aria-invalid')).toBe('false');
    },
  );

  it('refuses a second import while one runs', async () => {
    let finish: (done: boolean) => void = () => {};
    const onImport = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const { field } = renderDialog('', onImport);
    type(field, await encodeShareCode(PROMPTS));
    const importButton = button('Import');
    fireEvent.click(importButton);
    fireEvent.click(importButton);
    await waitFor(() => expect(onImport).toHaveBeenCalledTimes(1));
    expect(importButton.textContent?.trim()).toBe('Importing…');
    expect(importButton.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(importButton);
    await act(async () => finish(false));
    expect(onImport).toHaveBeenCalledTimes(1);
    expect(button('Import').getAttribute('aria-disabled')).toBe('false');
  });
});

describe('the share-code dialog, showing a code', () => {
  const CODE = 'QB1:H4sIAAAAAAAAA4uuVkrOzytJzStRslIqTi0uzs9TqgUAmYvS3xYAAAA';

  it('shows the code read-only and selects all of it on a click', () => {
    const { field } = renderDialog(CODE);
    expect(screen.getByRole('dialog', { name: 'Share Code' }).textContent).toContain(
      'Copy this code to share your prompts',
    );
    expect(field.value).toBe(CODE);
    expect(field.readOnly).toBe(true);
    fireEvent.click(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, CODE.length]);
    expect(button('Done')).toBeTruthy();
  });

  it.each([
    [true, 'Copied!'],
    [false, 'Copy Code'],
  ])('copies the code (clipboard took it: %s)', async (took, label) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { copyCode, field } = renderDialog(CODE);
    copyCode.mockResolvedValue(took);
    await act(async () => fireEvent.click(button(/Copy Code|Copied!/)));
    expect(copyCode).toHaveBeenCalledWith(CODE);
    expect(button(/Copy Code|Copied!/).textContent?.trim()).toBe(label);
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(button(/Copy Code|Copied!/).textContent?.trim()).toBe('Copy Code');
    expect(field.value).toBe(CODE);
  });
});
