import { describe, expect, it } from 'vitest';

import { finishStylePreset, stylePresetForm } from './stylePresetForm';

const fresh = { id: 'n1', createdAt: '2026-02-02T00:00:00.000Z' };

describe('the style preset form', () => {
  it.each([
    [
      { name: ' Watercolor ', styleText: ' soft wash ', notes: '   ' },
      { name: 'Watercolor', styleText: 'soft wash', notes: '' },
    ],
    [
      { name: 'Ink', styleText: 'lines', notes: ' for portraits ' },
      { name: 'Ink', styleText: 'lines', notes: 'for portraits' },
    ],
  ])('saves %j trimmed', (form, fields) => {
    expect(finishStylePreset(form, undefined, fresh)).toEqual({ ...fields, ...fresh });
  });

  it.each([
    { name: 'Name', styleText: '  ', notes: '' },
    { name: ' ', styleText: 'text', notes: 'notes' },
  ])('saves nothing from %j', (form) => {
    expect(finishStylePreset(form, undefined, fresh)).toBeUndefined();
  });

  it('keeps a stored preset’s id, time and other fields', () => {
    const stored = { id: 's', name: 'Old', styleText: 'old', createdAt: 'then', extra: 1 };
    expect(stylePresetForm(stored)).toEqual({ name: 'Old', styleText: 'old', notes: '' });
    expect(finishStylePreset({ name: 'New', styleText: 'new', notes: '' }, stored, fresh)).toEqual({
      id: 's',
      name: 'New',
      styleText: 'new',
      notes: '',
      createdAt: 'then',
      extra: 1,
    });
  });
});
