import { describe, expect, it } from 'vitest';

import { JSON_DEPTH_LIMIT, JSON_VALUE_LIMIT, parseJsonText } from './jsonText';

const nested = (depth: number) => '['.repeat(depth) + ']'.repeat(depth);

describe('parseJsonText', () => {
  it.each([
    { name: 'nesting at the limit', text: nested(JSON_DEPTH_LIMIT), parses: true },
    { name: 'nesting past the limit', text: nested(JSON_DEPTH_LIMIT + 1), parses: false },
    { name: 'a million levels', text: nested(1_000_000), parses: false },
    {
      name: 'brackets and escaped quotes inside strings',
      text: JSON.stringify({ text: '\\"' + '['.repeat(JSON_DEPTH_LIMIT * 2) }),
      parses: true,
    },
    { name: 'text that is not JSON', text: '{"3": {', parses: false },
    { name: 'an empty text', text: '', parses: false },
  ])('$name: parses is $parses', ({ text, parses }) => {
    expect(parseJsonText(text) !== undefined).toBe(parses);
  });

  it('gives integers beyond 2^53 back as written, and other numbers as usual', () => {
    const text = '{"seed": 18446744073709551615, "other": -12345678901234567891, "cfg": 7.5}';
    const json = parseJsonText(text);
    const value = json?.value as Record<string, number>;
    expect(json?.numberText(value.seed as number)).toBe('18446744073709551615');
    expect(json?.numberText(value.other as number)).toBe('-12345678901234567891');
    expect(json?.numberText(value.cfg as number)).toBe('7.5');
    expect(json?.numberText(2 ** 53 - 1)).toBe('9007199254740991');
    // Not in the text: the engine's own form is all there is.
    expect(json?.numberText(2 ** 60)).toBe(String(2 ** 60));
  });

  // Values are counted by their brackets and commas outside strings.
  const list = (count: number) => `[${Array.from({ length: count }, (_, i) => i).join(',')}]`;
  const bounded: { name: string; text: string; cutShort: boolean; value: unknown; cut: boolean }[] =
    [
      {
        name: 'a list of as many values as are parsed',
        text: list(JSON_VALUE_LIMIT - 1),
        cutShort: false,
        value: JSON.parse(list(JSON_VALUE_LIMIT - 1)),
        cut: false,
      },
      {
        name: 'a list of more, parsed up to the bound',
        text: list(JSON_VALUE_LIMIT + 10),
        cutShort: false,
        value: JSON.parse(list(JSON_VALUE_LIMIT)),
        cut: true,
      },
      {
        name: 'an object whose second member passes the bound, left out whole',
        text: `{"a": 1, "b": ${list(JSON_VALUE_LIMIT)}, "c": 3}`,
        cutShort: false,
        value: { a: 1 },
        cut: true,
      },
      {
        name: 'brackets, commas and escaped quotes inside a string, which count for nothing',
        text: JSON.stringify({ text: '\\"' + '[,'.repeat(JSON_VALUE_LIMIT) + '\\' }),
        cutShort: false,
        value: { text: '\\"' + '[,'.repeat(JSON_VALUE_LIMIT) + '\\' },
        cut: false,
      },
      {
        name: 'a graph cut short in its third node',
        text: '{"1": {"a": [1, 2]}, "2": {"b": "x,}"}, "3": {"c": "unfinished',
        cutShort: true,
        value: { '1': { a: [1, 2] }, '2': { b: 'x,}' } },
        cut: true,
      },
      {
        name: 'a text cut short in its first member',
        text: '  [{"a": 1',
        cutShort: true,
        value: [],
        cut: true,
      },
      {
        name: 'a text said to be cut short that is whole',
        text: '{"a": 1}',
        cutShort: true,
        value: { a: 1 },
        cut: false,
      },
    ];

  it.each(bounded)('parses $name', ({ text, cutShort, value, cut }) => {
    const json = parseJsonText(text, cutShort);
    expect(json?.value).toEqual(value);
    expect(json?.cut === true).toBe(cut);
  });

  it('reads the numbers of a text parsed in part as written', () => {
    const text = '{"seed": 18446744073709551615, "rest": {"n": 18446744073709551616';
    const json = parseJsonText(text, true);
    expect(json?.value).toEqual({ seed: 2 ** 64 });
    expect(json?.numberText(2 ** 64)).toBe('18446744073709551615');
  });
});
