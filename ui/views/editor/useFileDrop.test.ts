import { expect, it } from 'vitest';

import { droppedFile } from './useFileDrop';

const file = (name: string) => ({ name }) as unknown as File;
const transfer = (files: File[], items: { kind: string; file: File | null }[] = []) =>
  ({
    files: Object.assign([...files], { item: (index: number) => files[index] ?? null }),
    items: items.map((item) => ({ kind: item.kind, getAsFile: () => item.file })),
  }) as unknown as DataTransfer;

it.each([
  ['the first listed file', transfer([file('a.png'), file('b.png')]), 'a.png'],
  [
    'the first dragged file when the list is empty',
    transfer(
      [],
      [
        { kind: 'string', file: null },
        { kind: 'file', file: file('c.png') },
      ],
    ),
    'c.png',
  ],
  ['nothing from a drag of text', transfer([], [{ kind: 'string', file: null }]), undefined],
  ['nothing without a transfer', null, undefined],
])('takes %s', (_, dropped, name) => {
  expect(droppedFile(dropped)?.name).toBe(name);
});
