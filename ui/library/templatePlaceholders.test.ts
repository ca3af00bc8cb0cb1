import { describe, expect, it } from 'vitest';

import type { Template } from '../model/records';
import {
  finishTemplate,
  initialValue,
  renderTemplate,
  spacedName,
  templateVariables,
  variableChoices,
  variableCountText,
  variableEntries,
  variableEntry,
} from './templatePlaceholders';

describe('template placeholders', () => {
  it.each([
    ['{subject} by {artist}, {subject} again', ['subject', 'artist']],
    ['{Color} and {color}', ['Color', 'color']],
    ['{main color} with {x_1}', ['main color', 'x_1']],
    ['{} and { and nothing else', []],
    ['{a {b} then {c}', ['a {b', 'c']],
    ['{line\nbreak} {!?.}', ['line\nbreak', '!?.']],
    ['}{x}}', ['x']],
    ['no braces at all', []],
    ['{__proto__} {constructor}', ['__proto__', 'constructor']],
  ])('finds the variables of %j', (text, variables) => {
    expect(templateVariables(text)).toEqual(variables);
  });

  it.each([
    [
      '{subject} by {artist}, {subject} again',
      { subject: 'cat', artist: '' },
      'cat by {artist}, cat again',
    ],
    ['{Color} and {color}', { Color: 'Red' }, 'Red and {color}'],
    ['{} and {', { '': 'x' }, '{} and {'],
    ['{a} {b}', { a: '{b}', b: 'B' }, '{b} B'],
    ['{a}', { a: '$& and $1' }, '$& and $1'],
    ['{toString} {__proto__}', {}, '{toString} {__proto__}'],
    ['  {a}  ', { a: ' x ' }, '   x   '],
  ])('fills %j', (text, values: Record<string, string>, rendered) => {
    expect(renderTemplate(text, values)).toBe(rendered);
  });

  it.each([
    [{ defaultValue: 'teal', options: ['red', '', 'blue'] }, ['teal', 'red', 'blue'], 'teal'],
    [{ defaultValue: 'blue', options: ['red', 'blue'] }, ['red', 'blue'], 'blue'],
    [{ options: ['', 'red', 'blue'] }, ['red', 'blue'], 'red'],
    [{ defaultValue: 'only' }, ['only'], 'only'],
    [{ defaultValue: '', options: [] }, [], ''],
    [undefined, [], ''],
  ])('gives %j the choices %j and starts it at %j', (variable, choices, start) => {
    expect(variableChoices(variable)).toEqual(choices);
    expect(initialValue(variable)).toBe(start);
  });

  it('labels and counts variables as the dialogs show them', () => {
    expect(spacedName('art_style')).toBe('art style');
    expect(spacedName('main color')).toBe('main color');
    expect(['', '{a}', '{a} {b} {a}'].map(variableCountText)).toEqual([
      '0 variables',
      '1 variable',
      '2 variables',
    ]);
  });
});

describe('writing a template', () => {
  const stored: Template = {
    id: 't1',
    name: 'Portrait',
    template: '{subject} in {color}',
    variables: {
      subject: { defaultValue: 'cat' },
      color: { defaultValue: '', options: ['red', 'blue'], optionsText: 'red,blue ,' },
    },
    createdAt: '2026-01-01T00:00:00.000Z',
    extra: 'kept',
  };

  it('makes editing entries from what is stored', () => {
    expect(variableEntries(stored)).toEqual({
      subject: { defaultValue: 'cat', optionsText: '' },
      color: { defaultValue: '', optionsText: 'red,blue ,' },
    });
    expect(variableEntry({ options: ['a', 'b'] })).toEqual({
      defaultValue: '',
      optionsText: 'a, b',
    });
    expect(variableEntry(undefined)).toEqual({ defaultValue: '', optionsText: '' });
  });

  it('saves only the variables the text holds, with trimmed values and options', () => {
    const entries = {
      subject: { defaultValue: ' dog ', optionsText: '' },
      color: { defaultValue: '', optionsText: 'red, ,blue,' },
      gone: { defaultValue: 'dropped', optionsText: 'x' },
    };
    const saved = finishTemplate(
      { name: ' Portrait 2 ', text: ' {subject} in {color} with {mood} ', entries },
      stored,
      () => 'new',
      () => 'now',
    );
    expect(saved).toEqual({
      id: 't1',
      name: 'Portrait 2',
      template: '{subject} in {color} with {mood}',
      variables: {
        subject: { defaultValue: 'dog', options: [] },
        color: { defaultValue: '', options: ['red', 'blue'] },
        mood: { defaultValue: '', options: [] },
      },
      createdAt: '2026-01-01T00:00:00.000Z',
      extra: 'kept',
    });
  });

  it('gives a new template its id and time, and saves nothing without a name and a text', () => {
    const form = { name: 'New', text: 'plain', entries: {} };
    expect(
      finishTemplate(
        form,
        undefined,
        () => 'n1',
        () => 'now',
      ),
    ).toEqual({
      id: 'n1',
      name: 'New',
      template: 'plain',
      variables: {},
      createdAt: 'now',
    });
    for (const blank of [
      { ...form, name: '  ' },
      { ...form, text: '\n ' },
    ]) {
      expect(
        finishTemplate(
          blank,
          stored,
          () => 'n',
          () => 'now',
        ),
      ).toBeUndefined();
    }
  });
});
