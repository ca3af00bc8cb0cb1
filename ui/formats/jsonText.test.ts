import { describe, expect, it } from 'vitest';

import { JSON_DEPTH_LIMIT, parseJsonText } from './jsonText';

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
});
