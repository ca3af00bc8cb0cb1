import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { Template } from '../../model/records';
import TemplatesManager from './TemplatesManager';

const STORED: Template = {
  id: 't1',
  name: 'Portrait',
  template: '{subject} by {artist}',
  variables: {
    subject: { defaultValue: 'cat', options: [] },
    artist: { defaultValue: '', options: ['Monet', 'Klimt'] },
  },
  createdAt: '2026-01-01T00:00:00.000Z',
};

function renderManager(templates: Template[], saved = true) {
  const onSave = vi.fn(async (_: DeepReadonly<Template>) => saved);
  const onDelete = vi.fn();
  const onApply = vi.fn();
  let ids = 0;
  render(
    <TemplatesManager
      templates={templates}
      onSave={onSave}
      onDelete={onDelete}
      onApply={onApply}
      onClose={() => {}}
      newId={() => `n${++ids}`}
      timestamp={() => 'now'}
    />,
  );
  return { onSave, onDelete, onApply };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) =>
  fireEvent.change(field(label), { target: { value } });

describe('the templates manager', () => {
  it('lists templates with their variable counts, and Use and Delete act on the row', () => {
    const none: Template = { id: 't0', name: 'Plain', template: 'no braces {}' };
    const one: Template = { id: 't2', name: 'One', template: '{a} and {a}' };
    const { onApply, onDelete } = renderManager([STORED, none, one]);
    expect(screen.getByRole('button', { name: /^Portrait/ }).textContent).toContain('2 variables');
    expect(screen.getByRole('button', { name: /^Plain/ }).textContent).toContain('0 variables');
    expect(screen.getByRole('button', { name: /^One/ }).textContent).toContain('1 variable');
    fireEvent.click(screen.getByRole('button', { name: 'Use Portrait' }));
    expect(onApply).toHaveBeenCalledWith(STORED);
    fireEvent.click(screen.getByRole('button', { name: 'Delete One' }));
    expect(onDelete).toHaveBeenCalledWith(one);
  });

  it('names the row and buttons of a template without a name', () => {
    const unnamed: Template = { id: 't3', name: ' ', template: '{a}' };
    const { onApply, onDelete } = renderManager([unnamed]);
    expect(screen.getByRole('button', { name: /^Unnamed template/ })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Use Unnamed template' }));
    expect(onApply).toHaveBeenCalledWith(unnamed);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Unnamed template' }));
    expect(onDelete).toHaveBeenCalledWith(unnamed);
  });

  it('writes a new template whose variables follow the text, and saves what the text holds', async () => {
    const { onSave } = renderManager([]);
    expect(screen.getByText('No templates yet.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /New Template/ }));
    await waitFor(() => expect(document.activeElement).toBe(field('Template Name')));

    type('Template Name', ' Shot ');
    const save = screen.getByRole('button', { name: 'Save Template' });
    fireEvent.click(save);
    expect(onSave).not.toHaveBeenCalled();
    expect(save.getAttribute('aria-disabled')).toBe('true');

    type('Template Text', '{color} {size}');
    expect(screen.getByText('Variable Defaults and Options (2)')).toBeTruthy();
    type('Default value of color', ' red ');
    type('Options of color', 'red, ,blue,');
    type('Options of size', 'big');
    // Removing a placeholder drops its row; typing it again brings back what it held.
    type('Template Text', '{color}');
    expect(screen.queryByLabelText('Options of size')).toBeNull();
    type('Template Text', '{color} {size}');
    expect(field('Options of size').value).toBe('big');
    // Saved while absent, a variable's entry is left out.
    type('Template Text', ' {color} in {place} ');
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledWith({
      id: 'n1',
      name: 'Shot',
      template: '{color} in {place}',
      variables: {
        color: { defaultValue: 'red', options: ['red', 'blue'] },
        place: { defaultValue: '', options: [] },
      },
      createdAt: 'now',
    });
    await waitFor(() => expect(screen.queryByLabelText('Template Name')).toBeNull());
    expect(screen.getByText('Select a template or create a new one')).toBeTruthy();
  });

  it('loads a stored template into the form and keeps its id and time when saved', async () => {
    const { onSave } = renderManager([STORED]);
    fireEvent.click(screen.getByRole('button', { name: /^Portrait/ }));
    expect(field('Template Text').value).toBe('{subject} by {artist}');
    expect(field('Default value of subject').value).toBe('cat');
    expect(field('Options of artist').value).toBe('Monet, Klimt');
    type('Template Name', 'Portraits');
    fireEvent.click(screen.getByRole('button', { name: 'Save Template' }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(onSave.mock.calls[0]![0]).toMatchObject({
      id: 't1',
      name: 'Portraits',
      createdAt: STORED.createdAt,
    });
  });

  it('keeps the form when the save failed, and saves a retried new template under one id', async () => {
    const { onSave } = renderManager([], false);
    fireEvent.click(screen.getByRole('button', { name: /New Template/ }));
    type('Template Name', 'A');
    type('Template Text', 'text');
    const save = screen.getByRole('button', { name: 'Save Template' });
    fireEvent.click(save);
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    fireEvent.click(save);
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(2));
    expect(field('Template Name').value).toBe('A');
    expect(onSave.mock.calls.map(([record]) => record.id)).toEqual(['n1', 'n1']);
  });

  it('drops what was being written on Cancel', () => {
    const { onSave } = renderManager([STORED]);
    fireEvent.click(screen.getByRole('button', { name: /^Portrait/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByLabelText('Template Name')).toBeNull();
    expect(onSave).not.toHaveBeenCalled();
  });
});
