// Record lists are never changed in place: a change makes a new array. Where a change replaces
// records at known places, the new array says so here, so that what follows the list (the counts,
// the view, the copy storage holds) finds the one changed record of 100,000 without comparing
// every entry of the two arrays.

interface Replacement {
  from: readonly unknown[];
  places: readonly number[];
}

const replacements = new WeakMap<readonly unknown[], Replacement>();

/** Beyond this many arrays between two lists, comparing them costs less than following the chain. */
const LONGEST_CHAIN = 16;

/** A copy of the list with `record` at `index`. */
export function replaceAt<T>(list: readonly T[], index: number, record: T): T[] {
  const copy = [...list];
  copy[index] = record;
  replacements.set(copy, { from: list, places: [index] });
  return copy;
}

/** The list with each record mapped by `change`; the records it returns as they were keep their place. */
export function replaceEach<T>(list: readonly T[], change: (record: T) => T): T[] {
  const places: number[] = [];
  const copy = list.map((record, index) => {
    const changed = change(record);
    if (changed !== record) places.push(index);
    return changed;
  });
  replacements.set(copy, { from: list, places });
  return copy;
}

/**
 * The places at which `after` may hold another record than `before`, when `after` was made from
 * `before` by replacements only (the same length, every other place the same record); in no
 * particular order, each once. Undefined when that is not known: the two must then be compared.
 */
export function replacedPlaces(
  before: readonly unknown[],
  after: readonly unknown[],
): number[] | undefined {
  const places = new Set<number>();
  let list = after;
  for (let step = 0; list !== before; step++) {
    const replacement = replacements.get(list);
    if (replacement === undefined || step === LONGEST_CHAIN) return undefined;
    for (const place of replacement.places) places.add(place);
    list = replacement.from;
  }
  return [...places];
}
