// Sets of library positions as ascending Int32Arrays, the form every search result takes. A small
// set met with a large one is looked up in it by halving instead of walked beside it, so that a
// term matching a few prompts keeps a search of many terms cheap.

/** The positions in both. */
export function intersect(a: Int32Array, b: Int32Array): Int32Array {
  return a.length <= b.length ? keep(a, b, true) : keep(b, a, true);
}

/** The positions of `a` that are not in `b`. */
export function subtract(a: Int32Array, b: Int32Array): Int32Array {
  return keep(a, b, false);
}

/** The positions in either. */
export function union(a: Int32Array, b: Int32Array): Int32Array {
  const out = new Int32Array(a.length + b.length);
  let i = 0;
  let j = 0;
  let n = 0;
  while (i < a.length && j < b.length) {
    const x = a[i] as number;
    const y = b[j] as number;
    out[n++] = x <= y ? x : y;
    if (x <= y) i++;
    if (y <= x) j++;
  }
  while (i < a.length) out[n++] = a[i++] as number;
  while (j < b.length) out[n++] = b[j++] as number;
  return out.slice(0, n);
}

/** The positions of `from` that are (`inside`) or are not in `set`. */
function keep(from: Int32Array, set: Int32Array, inside: boolean): Int32Array {
  const out = new Int32Array(from.length);
  let n = 0;
  if (from.length * 16 < set.length) {
    for (let k = 0; k < from.length; k++) {
      const x = from[k] as number;
      if (holds(set, x) === inside) out[n++] = x;
    }
    return out.slice(0, n);
  }
  let j = 0;
  for (let k = 0; k < from.length; k++) {
    const x = from[k] as number;
    while (j < set.length && (set[j] as number) < x) j++;
    if ((j < set.length && set[j] === x) === inside) out[n++] = x;
  }
  return out.slice(0, n);
}

function holds(set: Int32Array, x: number): boolean {
  let low = 0;
  let high = set.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if ((set[middle] as number) < x) low = middle + 1;
    else high = middle;
  }
  return low < set.length && set[low] === x;
}
