import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { StylePreset } from '../../model/records';
import StylePresetsManager from './StylePresetsManager';

const STORED: StylePreset = {
  id: 's1',
  name: 'Watercolor',
  styleText: 'soft wash, pastel',
  notes: 'nature',
  createdAt: '2026-01-01T00:00:00.000Z',
};

function renderManager(presets: StylePreset[], saved = true) {
  const onSave = vi.fn(async (_: DeepReadonly<StylePreset>) => saved);
  const onDelete = vi.fn();
  render(
    <StylePresetsManager
      presets={presets}
      onSave={onSave}
      onDelete={onDelete}
      onClose={() => {}}
      newId={() => 'n1'}
      timestamp={() => 'now'}
    />,
  );
  return { onSave, onDelete };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe('the style presets manager', () => {
  it('writes a new preset, saved trimmed, and closes its form once saved', async () => {
    const { onSave } = renderManager([]);
    expect(screen.getByText('No style presets yet.')).toBeTruthy();
    expect(screen.getByText('Select a preset or create a new one')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /New Style Preset/ }));
    await waitFor(() => expect(document.activeElement).toBe(field('Style Name')));
    const save = screen.getByRole('button', { name: 'Save Preset' });
    fireEvent.change(field('Style Name'), { target: { value: ' Ink ' } });
    expect(save.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(save);
    expect(onSave).not.toHaveBeenCalled();

    fireEvent.change(field('Style Text'), { target: { value: ' bold lines ' } });
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledWith({
      id: 'n1',
      name: 'Ink',
      styleText: 'bold lines',
      notes: '',
      createdAt: 'now',
    });
    await waitFor(() => expect(screen.queryByLabelText('Style Name')).toBeNull());
  });

  it('keeps the form when the save failed, so nothing typed is lost', async () => {
    const { onSave } = renderManager([STORED], false);
    fireEvent.click(screen.getByRole('button', { name: /^Watercolor/ }));
    expect(field('Style Text').value).toBe('soft wash, pastel');
    expect(field('Notes (optional)').value).toBe('nature');
    fireEvent.change(field('Style Name'), { target: { value: 'Watercolour' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Preset' }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(onSave.mock.calls[0]![0]).toMatchObject({ id: 's1', createdAt: STORED.createdAt });
    expect(field('Style Name').value).toBe('Watercolour');
  });

  it.each([
    ['its name', STORED, 'Delete Watercolor'],
    ['a full name when it has none', { ...STORED, name: '' }, 'Delete Unnamed style preset'],
  ])('asks to delete a preset from its row, naming the button by %s', (_, preset, name) => {
    const { onDelete } = renderManager([preset]);
    fireEvent.click(screen.getByRole('button', { name }));
    expect(onDelete).toHaveBeenCalledWith(preset);
  });
});
