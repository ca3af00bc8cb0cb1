#!/usr/bin/env node
// Prints the pictures of a card's shadows as data URLs, for ui/assets/tokens.css:
//   node scripts/card-shadow.mjs resting   --shadow-card-image  (--shadow-card)
//   node scripts/card-shadow.mjs raised    --shadow-card-raised-image  (--shadow-card-raised)
// Each is its box-shadows (every blur a Gaussian of half its radius) around a 40 x 40
// rectangle with corners of radius 14, kept only outside the rectangle, since the card is
// drawn over the rest. Cards draw them as nine-slice border images: the margin around the
// rectangle plus the corner radius a side.
import { crc32, deflateSync } from 'node:zlib';

/** Each shadow: vertical offset, blur radius and opacity of black; the margin holds them. */
const SHADOWS = {
  resting: {
    margin: 30,
    layers: [
      { dy: 1, blur: 3, alpha: 0.06 },
      { dy: 4, blur: 12, alpha: 0.04 },
    ],
  },
  raised: { margin: 40, layers: [{ dy: 4, blur: 20, alpha: 0.1 }] },
};
const { margin, layers } = SHADOWS[process.argv[2] ?? 'resting'];

const [WIDTH, HEIGHT, RADIUS] = [40, 40, 14];
const [LEFT, TOP] = [margin, margin];
const SIZE = WIDTH + 2 * margin;
const SAMPLES = 4;

/** The share of the pixel at (x, y) inside the rounded rectangle moved down by `dy`. */
function coverage(x, y, dy) {
  let inside = 0;
  for (let i = 0; i < SAMPLES; i++) {
    for (let j = 0; j < SAMPLES; j++) {
      const px = x + (i + 0.5) / SAMPLES;
      const py = y + (j + 0.5) / SAMPLES - dy;
      const cx = Math.min(Math.max(px, LEFT + RADIUS), LEFT + WIDTH - RADIUS);
      const cy = Math.min(Math.max(py, TOP + RADIUS), TOP + HEIGHT - RADIUS);
      const within = px >= LEFT && px <= LEFT + WIDTH && py >= TOP && py <= TOP + HEIGHT;
      if (within && (px - cx) ** 2 + (py - cy) ** 2 <= RADIUS ** 2) inside += 1;
    }
  }
  return inside / SAMPLES ** 2;
}

const grid = (value) =>
  Array.from({ length: SIZE }, (_, y) => Array.from({ length: SIZE }, (_, x) => value(x, y)));

/** A Gaussian blur of the grid, rows then columns. */
function blur(image, sigma) {
  const reach = Math.ceil(sigma * 3);
  const weights = Array.from({ length: 2 * reach + 1 }, (_, i) =>
    Math.exp(-((i - reach) ** 2) / (2 * sigma ** 2)),
  );
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  const along = (get) =>
    grid(
      (x, y) => weights.reduce((sum, weight, i) => sum + get(x, y, i - reach) * weight, 0) / total,
    );
  const rows = along((x, y, d) => image[y][x + d] ?? 0);
  return along((x, y, d) => rows[y + d]?.[x] ?? 0);
}

const card = grid((x, y) => coverage(x, y, 0));
const shades = layers.map(({ dy, blur: radius, alpha }) => ({
  alpha,
  image: blur(
    grid((x, y) => coverage(x, y, dy)),
    radius / 2,
  ),
}));

const raw = Buffer.alloc(SIZE * (1 + SIZE * 4));
for (let y = 0; y < SIZE; y++) {
  for (let x = 0; x < SIZE; x++) {
    // Shadows laid one over another, as box-shadow paints them.
    const shade = shades.reduce((under, { alpha, image }) => {
      const over = alpha * image[y][x];
      return over + under * (1 - over);
    }, 0);
    raw[y * (1 + SIZE * 4) + 1 + x * 4 + 3] = Math.round(shade * (1 - card[y][x]) * 255);
  }
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([length, body, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(SIZE, 0);
header.writeUInt32BE(SIZE, 4);
header[8] = 8; // bit depth
header[9] = 6; // true colour with alpha
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(raw, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
console.log(`data:image/png;base64,${png.toString('base64')}`);
