import { describe, expect, it } from 'vitest';

import { imagesImportedMessage, pluralS, refusedMessage } from './messages';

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

  const images = { added: 3, duplicates: 0, unreadable: 0, scaled: 0, cut: 0 };
  it.each([
    [images, 'Imported 3 prompts from images'],
    [{ ...images, added: 1, duplicates: 1 }, 'Imported 1 prompt from images, skipped 1 duplicate'],
    [
      { ...images, duplicates: 2, unreadable: 1, scaled: 2 },
      'Imported 3 prompts from images, skipped 2 duplicates, 1 unreadable file (2 scaled down to fit 4 MB)',
    ],
    [
      { ...images, unreadable: 2, scaled: 1, cut: 1 },
      'Imported 3 prompts from images, 2 unreadable files (1 scaled down to fit 4 MB; 1 with its generation data cut at 1 MiB)',
    ],
    [
      { ...images, cut: 2 },
      'Imported 3 prompts from images (2 with their generation data cut at 1 MiB)',
    ],
  ])('tells what importing pictures gave: %j', (counts, message) => {
    expect(imagesImportedMessage(counts)).toBe(message);
  });
});
