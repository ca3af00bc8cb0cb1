import { describe, expect, it } from 'vitest';

import { pluralS, refusedMessage } from './messages';

describe('messages', () => {
  it('adds the plural s for every count but one', () => {
    expect([0, 1, 2, 11].map((count) => `${count} prompt${pluralS(count)}`)).toEqual([
      '0 prompts',
      '1 prompt',
      '2 prompts',
      '11 prompts',
    ]);
  });

  it('names the first three records left out of an import, cut short, and counts the rest', () => {
    const refusal = (name: string) => ({ name, reason: 'a text over 1 MiB' });
    expect(refusedMessage([refusal('One')])).toBe(
      'skipped 1 record that can\'t be stored: "One" (a text over 1 MiB)',
    );
    expect(
      refusedMessage([
        refusal('x'.repeat(50)),
        refusal('B'),
        refusal('C'),
        refusal('D'),
        refusal('E'),
      ]),
    ).toBe(
      `skipped 5 records that can't be stored: "${'x'.repeat(39)}…" (a text over 1 MiB), ` +
        '"B" (a text over 1 MiB), "C" (a text over 1 MiB), and 2 more',
    );
  });
});
