import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { Folder } from '../../model/records';
import FolderEditor from './FolderEditor';

function renderEditor(
  folder: Partial<Folder>,
  onSave = vi.fn(async (_: DeepReadonly<Folder>) => true),
) {
  const newId = vi.fn(() => 'n1');
  const onClose = vi.fn();
  render(<FolderEditor folder={folder} onSave={onSave} onClose={onClose} newId={newId} />);
  return { onSave, onClose, newId, name: screen.getByPlaceholderText('Folder name') };
}

const pressed = () =>
  screen
    .getAllByRole('button', { name: /^Colour / })
    .filter((swatch) => swatch.getAttribute('aria-pressed') === 'true')
    .map((swatch) => swatch.getAttribute('aria-label'));

describe('the folder editor', () => {
  it('makes a new folder from a trimmed name, in the colour a new folder starts with', async () => {
    const { onSave, name } = renderEditor({});
    expect(screen.getByRole('dialog', { name: 'New Folder' })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(name));
    expect(pressed()).toEqual(['Colour #6366f1']);

    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.change(name, { target: { value: '   ' } });
    expect(save.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(save);
    expect(onSave).not.toHaveBeenCalled();

    fireEvent.change(name, { target: { value: '  Birds  ' } });
    expect(save.getAttribute('aria-disabled')).toBe('false');
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledWith({ id: 'n1', name: 'Birds', color: '#6366f1' });
  });

  it('saves one folder however often Save is clicked, and keeps its id for a retry', async () => {
    let finish = (_: boolean) => {};
    const onSave = vi.fn((_: Folder) => new Promise<boolean>((resolve) => (finish = resolve)));
    const { newId, name } = renderEditor({}, onSave);
    fireEvent.change(name, { target: { value: 'Birds' } });
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.click(save);
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledTimes(1);

    finish(false); // the save failed: the editor stays open for a retry
    await waitFor(() => {
      fireEvent.click(save);
      expect(onSave).toHaveBeenCalledTimes(2);
    });
    expect(onSave.mock.calls.map(([folder]) => folder.id)).toEqual(['n1', 'n1']);
    expect(newId).toHaveBeenCalledTimes(1);
  });

  it('edits a folder: its colour kept when off the palette, changed by a swatch', () => {
    const { onSave } = renderEditor({ id: 'f', name: 'Imported', color: '#123456', icon: 'x' });
    expect(screen.getByRole('dialog', { name: 'Edit Folder' })).toBeTruthy();
    expect(pressed()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(onSave).toHaveBeenLastCalledWith({ id: 'f', name: 'Imported', color: '#123456' });

    fireEvent.click(screen.getByRole('button', { name: 'Colour #ec4899' }));
    expect(pressed()).toEqual(['Colour #ec4899']);
  });

  it('closes on Cancel', () => {
    const { onClose } = renderEditor({});
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalled();
  });
});
