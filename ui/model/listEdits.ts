// Record lists are never changed in place: a change makes a new array. Where a change replaces
// records at known places, the new array says so here, so that what follows the list (the counts,
// the view, the copy storage holds) finds the one changed record of 100,000 without comparing
// every entry of the two arrays, and a record's place by its id without reading every record.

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

/**
 * The list with `change` applied to each record whose id `ids` holds. The places are found in the
 * list's ids (see placeOfId), so a change to a few records of 100,000 reads no other record.
 */
export function replaceById<T extends { readonly id: string }>(
  list: readonly T[],
  ids: { has(id: string): boolean },
  change: (record: T) => T,
): T[] {
  const known = idsOf(list);
  const copy = [...list];
  const places: number[] = [];
  for (let place = 0; place < known.length; place++) {
    if (!ids.has(known[place] as string)) continue;
    const record = list[place] as T;
    const changed = change(record);
    if (changed === record) continue;
    copy[place] = changed;
    places.push(place);
  }
  replacements.set(copy, { from: list, places });
  return copy;
}

const EVERY_ID = { has: () => true };

/** The list with `change` applied to every record; the places of those it changed are kept. */
export function replaceEach<T extends { readonly id: string }>(
  list: readonly T[],
  change: (record: T) => T,
): T[] {
  return replaceById(list, EVERY_ID, change);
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

/** The ids of a list's records in order, shared by the lists whose replacements kept every id. */
const idLists = new WeakMap<readonly unknown[], readonly string[]>();

/**
 * The place of the record with this id in the list, or -1. Records parsed from storage come in
 * many shapes, and reading the id of each of 100,000 of them takes milliseconds: the ids are
 * read once, and a list made by replacements that keep every id uses its source's.
 */
export function placeOfId(list: readonly { readonly id: string }[], id: string): number {
  return idsOf(list).indexOf(id);
}

function idsOf(list: readonly { readonly id: string }[]): readonly string[] {
  let ids = idLists.get(list);
  if (ids === undefined) {
    const replacement = replacements.get(list);
    const earlier = replacement === undefined ? undefined : idLists.get(replacement.from);
    ids =
      replacement !== undefined &&
      earlier !== undefined &&
      replacement.places.every((place) => list[place]?.id === earlier[place])
        ? earlier
        : list.map((record) => record.id);
    idLists.set(list, ids);
  }
  return ids;
}
