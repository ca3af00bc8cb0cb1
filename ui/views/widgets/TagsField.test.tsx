import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';

import TagsField from './TagsField';

const COUNTS: [string, number][] = [
  ['portrait', 40],
  ['Portra 400', 12],
  ['pastel', 5],
];

function Field({ start = '' }: { start?: string }) {
  const [value, setValue] = useState(start);
  return <TagsField id="tags" value={value} onChange={setValue} tagCounts={COUNTS} />;
}

const field = () => screen.getByRole('combobox') as HTMLInputElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const key = (key: string) => fireEvent.keyDown(field(), { key });
const offered = () => screen.queryAllByRole('option').map((option) => option.textContent);
const marked = () =>
  screen.queryAllByRole('option').find((option) => option.getAttribute('aria-selected') === 'true')
    ?.textContent;

describe('the tags field', () => {
  it('offers the tags that begin with the last part, moves with the arrows and takes with Enter', () => {
    render(<Field />);
    type('cat, por');
    expect(field().getAttribute('aria-expanded')).toBe('true');
    expect(offered()).toEqual(['portrait', 'Portra 400']);
    expect(marked()).toBeUndefined();

    key('ArrowDown');
    key('ArrowDown');
    expect(marked()).toBe('Portra 400');
    expect(field().getAttribute('aria-activedescendant')).toBe(
      screen.getByRole('option', { name: 'Portra 400' }).id,
    );
    key('ArrowDown');
    expect(marked()).toBe('portrait');
    key('ArrowUp');
    expect(marked()).toBe('Portra 400');

    key('Enter');
    expect(field().value).toBe('cat, Portra 400, ');
    expect(offered()).toEqual([]);
    expect(field().getAttribute('aria-expanded')).toBe('false');
  });

  it('adds nothing that was not taken: Enter without a mark, Escape and leaving the field', () => {
    render(<Field />);
    type('po');
    key('Enter');
    expect(field().value).toBe('po');
    key('ArrowDown');
    const escape = fireEvent.keyDown(field(), { key: 'Escape' });
    expect(escape).toBe(false);
    expect(offered()).toEqual([]);
    expect(field().value).toBe('po');
    // With the list closed, Escape is left to the dialog.
    expect(fireEvent.keyDown(field(), { key: 'Escape' })).toBe(true);

    type('pa');
    fireEvent.blur(field());
    expect(offered()).toEqual([]);
    expect(field().value).toBe('pa');
  });

  it('takes a tag clicked in the list', () => {
    render(<Field start="x" />);
    type('x, pas');
    fireEvent.mouseDown(screen.getByRole('option', { name: 'pastel' }));
    expect(field().value).toBe('x, pastel, ');
  });
});
