import { decode } from 'fast-png';
import QRCode from 'qrcode';
import { describe, expect, it } from 'vitest';

import { qrImage } from './qrImage';

const SIZE = 280;
const DARK = [0x1e, 0x29, 0x3b];
const WHITE = [0xff, 0xff, 0xff];

function pictureOf(text: string) {
  const image = qrImage(text);
  const png = decode(image.bytes);
  const pixel = (x: number, y: number) => {
    const at = (y * png.width + x) * png.channels;
    return Array.from(png.data.slice(at, at + 3));
  };
  return { image, png, pixel };
}

/** The pixel columns (or rows) that module `index` of a symbol of `count` modules covers. */
function span(index: number, count: number): [first: number, last: number] {
  const width = SIZE / (count + 4);
  return [Math.ceil((index + 2) * width), Math.ceil((index + 3) * width) - 1];
}

const SHORT = 'QB1:H4sIAAAAAAAAA4uuVkrOzytJzStRslIqTi0uzs9TqgUAmYvS3xYAAAA';
const LONG = 'QB1:' + 'H4sIAAAAAAAAA_seed-7_'.repeat(60);

const symbolOf = (text: string) => QRCode.create(text, { errorCorrectionLevel: 'L' });

describe('QR code pictures', () => {
  it('draws small and large symbols 280 pixels square inside a white quiet zone', () => {
    const symbols = [SHORT, LONG].map(symbolOf);
    expect(symbols[0]!.version).toBeLessThan(symbols[1]!.version);
    for (const text of [SHORT, LONG]) {
      const { image, png, pixel } = pictureOf(text);
      const count = symbolOf(text).modules.size;
      expect([png.width, png.height]).toEqual([SIZE, SIZE]);
      expect(image.dataUrl).toBe(
        `data:image/png;base64,${Buffer.from(image.bytes).toString('base64')}`,
      );
      const [symbolStart] = span(0, count);
      const [, symbolEnd] = span(count - 1, count);
      for (const [x, y] of [
        [0, 0],
        [SIZE - 1, SIZE - 1],
        [symbolStart - 1, symbolStart],
        [symbolEnd + 1, symbolEnd],
      ] as const) {
        expect(pixel(x, y)).toEqual(WHITE);
      }
      // The top-left finder pattern starts with a dark module.
      expect(pixel(symbolStart, symbolStart)).toEqual(DARK);
    }
  });

  it.each([
    ['a small version', SHORT],
    ['version 40', 'x'.repeat(2953)],
  ])('draws every module of %s where it belongs', (_, text) => {
    const { pixel } = pictureOf(text);
    const { modules } = symbolOf(text);
    const centre = (index: number) => {
      const [first, last] = span(index, modules.size);
      return Math.floor((first + last) / 2);
    };
    const drawn: string[] = [];
    const expected: string[] = [];
    for (let row = 0; row < modules.size; row++) {
      for (let column = 0; column < modules.size; column++) {
        drawn.push(String(pixel(centre(column), centre(row))));
        expected.push(String(modules.get(row, column) ? DARK : WHITE));
      }
    }
    expect(drawn).toEqual(expected);
  });

  it('takes 2953 bytes, the most a version-40 symbol holds at level L, and refuses more', () => {
    expect(symbolOf('x'.repeat(2953)).version).toBe(40);
    expect(pictureOf('x'.repeat(2953)).png.width).toBe(SIZE);
    expect(() => qrImage('x'.repeat(2954))).toThrow();
  });
});
