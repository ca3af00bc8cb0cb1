// A share code as a QR code picture: a PNG of fixed size, so a small symbol is drawn with large
// modules and a version-40 symbol with small ones, and the dialog always shows the same square.
import { encode } from 'fast-png';
import { strFromU8 } from 'fflate';
import QRCode from 'qrcode';

/** The picture's width and height in pixels, quiet zone included. */
const QR_IMAGE_SIZE = 280;

/** The light border around the symbol, in modules, that scanners need to find it. */
const QUIET_ZONE = 2;

const DARK = [0x1e, 0x29, 0x3b] as const;
const LIGHT = [0xff, 0xff, 0xff] as const;

export interface QrImage {
  /** The PNG file. */
  bytes: Uint8Array;
  /** The same file as a data URL, for an <img>. */
  dataUrl: string;
}

/**
 * The text as a QR code at error-correction level L in the smallest version that holds it.
 * The encoder also picks the mask by the penalty rule and the cheapest mix of numeric,
 * alphanumeric and byte segments. Throws when the text doesn't fit version 40.
 */
export function qrImage(text: string): QrImage {
  const { modules } = QRCode.create(text, { errorCorrectionLevel: 'L' });
  const pixels = qrPixels(modules.size, (row, column) => modules.get(row, column) !== 0);
  const bytes = encode({ width: QR_IMAGE_SIZE, height: QR_IMAGE_SIZE, data: pixels, channels: 3 });
  return { bytes, dataUrl: `data:image/png;base64,${btoa(strFromU8(bytes, true))}` };
}

/**
 * RGB pixels of a symbol of `count` modules a side. Modules are 280 / (count + 4) pixels wide,
 * which is seldom a whole number: rounding it would leave a border of uneven width or a picture
 * that isn't 280 pixels, so each pixel takes the module its position falls in.
 */
function qrPixels(count: number, dark: (row: number, column: number) => boolean) {
  const size = QR_IMAGE_SIZE;
  const moduleAt = Array.from(
    { length: size },
    (_, pixel) => Math.floor((pixel * (count + 2 * QUIET_ZONE)) / size) - QUIET_ZONE,
  );
  const inSymbol = (module: number) => module >= 0 && module < count;
  const pixels = new Uint8Array(size * size * 3);
  for (let y = 0; y < size; y++) {
    const row = moduleAt[y]!;
    for (let x = 0; x < size; x++) {
      const column = moduleAt[x]!;
      const colour = inSymbol(row) && inSymbol(column) && dark(row, column) ? DARK : LIGHT;
      pixels.set(colour, (y * size + x) * 3);
    }
  }
  return pixels;
}
