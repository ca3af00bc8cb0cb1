import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { Template } from '../../model/records';
import TemplateFillIn from './TemplateFillIn';

const TEMPLATE: Template = {
  id: 't1',
  name: 'Portrait',
  template: '{subject} by {art_style}, {subject} again',
  variables: {
    subject: { defaultValue: '', options: [] },
    art_style: { defaultValue: 'ink', options: ['oil', 'watercolor'] },
  },
};

function renderFillIn(template: Template = TEMPLATE, copied = true) {
  const onApply = vi.fn();
  const copyText = vi.fn(async (_: string) => copied);
  render(
    <TemplateFillIn template={template} onApply={onApply} onClose={() => {}} copyText={copyText} />,
  );
  return { onApply, copyText };
}

const preview = () => screen.getByRole('region', { name: 'Preview' }).textContent;
const subject = () => screen.getByPlaceholderText('Enter subject...') as HTMLInputElement;
const style = () => screen.getByRole('combobox') as HTMLInputElement;

afterEach(() => vi.useRealTimers());

describe('the template fill-in dialog', () => {
  it('starts from the initial values and previews every keystroke', () => {
    renderFillIn();
    expect(screen.getByLabelText('art style')).toBe(style());
    expect(style().placeholder).toBe('Enter art style...');
    expect(style().value).toBe('ink');
    expect(preview()).toContain('{subject} by ink, {subject} again');
    fireEvent.change(subject(), { target: { value: 'cat' } });
    expect(preview()).toContain('cat by ink, cat again');
  });

  it('copies and turns the result into a prompt', () => {
    const { onApply, copyText } = renderFillIn();
    fireEvent.change(subject(), { target: { value: 'fox' } });
    fireEvent.click(screen.getByRole('button', { name: 'Copy Prompt' }));
    expect(copyText).toHaveBeenCalledWith('fox by ink, fox again');
    fireEvent.click(screen.getByRole('button', { name: 'Create Prompt' }));
    expect(onApply).toHaveBeenCalledWith({
      title: 'Portrait',
      promptText: 'fox by ink, fox again',
    });
  });

  it('offers the choices on focus, default first, and takes a pressed one', () => {
    renderFillIn();
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.focus(style());
    const list = screen.getByRole('listbox');
    const options = within(list).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual(['ink', 'oil', 'watercolor']);
    expect(options[0]!.getAttribute('aria-selected')).toBe('true');
    fireEvent.mouseDown(options[2]!);
    expect(style().value).toBe('watercolor');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('walks the choices with the arrow keys and takes one with Enter', () => {
    renderFillIn();
    fireEvent.focus(style());
    fireEvent.keyDown(style(), { key: 'ArrowDown' });
    fireEvent.keyDown(style(), { key: 'Enter' });
    expect(style().value).toBe('oil');
    expect(preview()).toContain('by oil,');
  });

  it('closes a list 120 ms after its field lost the focus, unless another list opened', () => {
    vi.useFakeTimers();
    const twoLists: Template = {
      id: 't2',
      name: 'Two',
      template: '{a} {b}',
      variables: {
        a: { defaultValue: '', options: ['x'] },
        b: { defaultValue: '', options: ['y'] },
      },
    };
    renderFillIn(twoLists);
    const [a, b] = screen.getAllByRole('combobox') as [HTMLInputElement, HTMLInputElement];
    fireEvent.focus(a);
    fireEvent.blur(a);
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(screen.getByRole('listbox', { name: 'a' })).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(20);
    });
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.focus(a);
    fireEvent.blur(a);
    fireEvent.focus(b);
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(screen.getByRole('listbox', { name: 'b' })).toBeTruthy();
  });

  it('uses a template without variables as it is', () => {
    const plain: Template = { id: 't3', name: 'Plain', template: 'a {} and { open' };
    const { onApply } = renderFillIn(plain);
    expect(screen.getByText('This template has no variables and will be used as-is.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Create Prompt' }));
    expect(onApply).toHaveBeenCalledWith({ title: 'Plain', promptText: 'a {} and { open' });
  });
});
