import { describe, expect, it } from 'vitest';

import { intersect, subtract, union } from './sortedPositions';
import { seeded } from './testing/seeded';

describe('sets of positions', () => {
  it('agree with plain sets, whether walked side by side or looked up by halving', () => {
    const random = seeded(11);
    /** An ascending set of about `size` positions below 4 * size. */
    const set = (size: number) =>
      Int32Array.from(Array.from({ length: 4 * size }, (_, k) => k).filter(() => random() < 0.25));
    const sizes = [0, 1, 2, 5, 40, 400];
    for (const a of sizes) {
      for (const b of sizes) {
        const [x, y] = [set(a), set(b)];
        const inY = new Set(y);
        const label = `${x.length} and ${y.length}`;
        expect([...intersect(x, y)], label).toEqual([...x].filter((p) => inY.has(p)));
        expect([...subtract(x, y)], label).toEqual([...x].filter((p) => !inY.has(p)));
        expect([...union(x, y)], label).toEqual([...new Set([...x, ...y])].sort((p, q) => p - q));
      }
    }
  });
});
