import { describe, expect, it } from 'vitest';

import { downloadAnswer } from './downloads';

describe("the host's answer to a download", () => {
  it.each([
    [{ path: '/d/x.json', missingPictures: 2 }, { missingPictures: 2 }],
    [
      { missingPictures: 0, trashedBackups: 2 },
      { missingPictures: 0, rotation: { trashed: 2, left: 0 } },
    ],
    [
      { missingPictures: 0, trashedBackups: 1, untrashedBackups: 1, trashError: 'Trash is full' },
      { missingPictures: 0, rotation: { trashed: 1, left: 1, error: 'Trash is full' } },
    ],
    [
      { missingPictures: -1, trashedBackups: '2' },
      { missingPictures: 0, rotation: { trashed: 0, left: 0 } },
    ],
    [undefined, { missingPictures: 0 }],
    [null, { missingPictures: 0 }],
  ])('%j reads as %j', (answer, written) => {
    expect(downloadAnswer(answer)).toEqual(written);
  });
});
