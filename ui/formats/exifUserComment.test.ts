import { describe, expect, it } from 'vitest';

import { concatBytes } from './bytes';
import { decodeUserComment, readExifUserComment } from './exifUserComment';
import { ascii, exifTiff, userComment } from './testing/imageFiles';
import { PICTURE_TEXT_LIMIT } from './textLimits';

const TEXT = 'a fox — 狐\nSteps: 20, Seed: 5';
const WHOLE = { text: TEXT, cut: false };

function utf16(text: string, littleEndian: boolean, bom = false): Uint8Array {
  const body = userComment('UNICODE', text, littleEndian).subarray(8);
  const mark = littleEndian ? Uint8Array.of(0xff, 0xfe) : Uint8Array.of(0xfe, 0xff);
  return bom ? concatBytes([mark, body]) : body;
}

describe('readExifUserComment', () => {
  const orders = [
    ['big-endian', false],
    ['little-endian', true],
  ] as const;

  describe.each(orders)('in a %s block', (_, littleEndian) => {
    const cases = [
      { code: 'ASCII', comment: userComment('ASCII', TEXT) },
      { code: 'undefined', comment: userComment('undefined', TEXT) },
      { code: 'UNICODE in the file order', comment: userComment('UNICODE', TEXT, littleEndian) },
      {
        code: 'UNICODE in the other order',
        comment: userComment('UNICODE', TEXT, !littleEndian),
      },
      { code: 'no character code', comment: new TextEncoder().encode(TEXT) },
      { code: 'ASCII padded with NULs and spaces', comment: userComment('ASCII', TEXT + '  \0\0') },
    ];

    it.each(cases)('reads a comment with $code', ({ comment }) => {
      expect(readExifUserComment(exifTiff(comment, littleEndian))).toEqual(WHOLE);
    });

    it('reads a comment in IFD0 and after the "Exif\\0\\0" preamble', () => {
      const tiff = exifTiff(userComment('ASCII', TEXT), littleEndian, true);
      expect(readExifUserComment(tiff)).toEqual(WHOLE);
      expect(readExifUserComment(concatBytes([ascii('Exif\0\0'), tiff]))).toEqual(WHOLE);
    });
  });

  it('cuts a comment longer than the bound on text from a picture, saying so', () => {
    const long = 'x'.repeat(PICTURE_TEXT_LIMIT - 1) + 'é';
    const comment = readExifUserComment(exifTiff(userComment('ASCII', long), true));
    expect(comment?.text.length).toBe(PICTURE_TEXT_LIMIT - 1);
    expect(comment?.text.endsWith('x')).toBe(true);
    expect(comment?.cut).toBe(true);
  });

  const damaged: { name: string; block: Uint8Array }[] = [
    { name: 'empty', block: new Uint8Array(0) },
    { name: 'no byte order mark', block: ascii('XX\0*\0\0\0\x08') },
    { name: 'wrong magic number', block: ascii('MM\0\x2b\0\0\0\x08') },
    {
      name: 'IFD0 beyond the block',
      block: (() => {
        const tiff = exifTiff(userComment('ASCII', TEXT), false);
        tiff.set([0x7f, 0xff, 0xff, 0xff], 4);
        return tiff;
      })(),
    },
    {
      name: 'a comment running past the end',
      block: exifTiff(userComment('ASCII', TEXT), true).subarray(0, 50),
    },
    {
      name: 'no UserComment',
      block: (() => {
        const tiff = exifTiff(userComment('ASCII', TEXT), false);
        tiff.set([0x01, 0x0e], 28); // the Exif IFD's tag becomes ImageDescription
        return tiff;
      })(),
    },
    {
      name: 'a count claiming 4 GB',
      block: (() => {
        const tiff = exifTiff(userComment('ASCII', TEXT), false);
        tiff.set([0xff, 0xff, 0xff, 0xff], 32);
        return tiff;
      })(),
    },
  ];

  it.each(damaged)('gives nothing for a block with $name', ({ block }) => {
    expect(readExifUserComment(block)).toBeUndefined();
  });
});

describe('decodeUserComment', () => {
  const cases: { name: string; value: Uint8Array; littleEndian: boolean }[] = [
    {
      name: 'big-endian mark in a little-endian file',
      value: utf16(TEXT, false, true),
      littleEndian: true,
    },
    {
      name: 'little-endian mark in a big-endian file',
      value: utf16(TEXT, true, true),
      littleEndian: false,
    },
  ];

  it.each(cases)('follows a $name', ({ value, littleEndian }) => {
    const comment = concatBytes([ascii('UNICODE\0'), value]);
    expect(decodeUserComment(comment, littleEndian)).toEqual(WHOLE);
  });

  it('goes by the file order for text without zero bytes to tell', () => {
    const text = { text: '狐狸', cut: false };
    expect(decodeUserComment(userComment('UNICODE', text.text, false), false)).toEqual(text);
    expect(decodeUserComment(userComment('UNICODE', text.text, true), true)).toEqual(text);
  });

  // The text after the character code is cut at the limit in bytes, at a character's start.
  const cuts: { name: string; value: Uint8Array; limit: number; text: string; cut: boolean }[] = [
    {
      name: 'ASCII at the limit',
      value: userComment('ASCII', 'fox'),
      limit: 3,
      text: 'fox',
      cut: false,
    },
    {
      name: 'ASCII over it',
      value: userComment('ASCII', 'foxes'),
      limit: 3,
      text: 'fox',
      cut: true,
    },
    {
      name: 'UTF-8 with a character across it',
      value: userComment('undefined', 'a狐'),
      limit: 3,
      text: 'a',
      cut: true,
    },
    {
      name: 'no character code',
      value: new TextEncoder().encode('狐狸'),
      limit: 4,
      text: '狐',
      cut: true,
    },
    {
      name: 'UTF-16 at an odd limit, whole units kept',
      value: userComment('UNICODE', 'fox', true),
      limit: 5,
      text: 'fo',
      cut: true,
    },
    {
      name: 'padding before the limit, still removed',
      value: userComment('ASCII', 'fox  \0\0\0'),
      limit: 6,
      text: 'fox',
      cut: true,
    },
  ];

  it.each(cuts)('cuts $name', ({ value, limit, text, cut }) => {
    expect(decodeUserComment(value, true, limit)).toEqual({ text, cut });
  });
});
