// How an import joins a list: nothing that is there changes or moves, and every incoming record
// with an id not yet present is appended in the incoming order, unless storage could not hold it.

import { unstorableReason } from './storable';

/** An incoming record left out because storage could not hold it, and why. */
export interface Refusal {
  name: string;
  reason: string;
}

export interface Merged<T> {
  list: T[];
  added: number;
  refused: Refusal[];
}

/**
 * The current list followed by the incoming records it lacks, each restored to a valid record
 * first. Incoming elements that cannot be a record (not an object, no usable id) are left out,
 * and so is every repeat of an id within the incoming list after its first: two records with
 * one id would be two prompts on screen but one row in storage. A record storage could not hold
 * is refused, named by `nameOf`, before anything is stored.
 */
export function mergeById<T extends { id: string }>(
  current: readonly T[],
  incoming: readonly unknown[],
  restore: (value: unknown) => T | undefined,
  nameOf: (record: T) => string,
): Merged<T> {
  const ids = new Set(current.map((record) => record.id));
  const list = [...current];
  const refused: Refusal[] = [];
  for (const value of incoming) {
    const record = restore(value);
    if (record === undefined || ids.has(record.id)) continue;
    const reason = unstorableReason(record);
    if (reason !== undefined) {
      refused.push({ name: nameOf(record), reason });
      continue;
    }
    ids.add(record.id);
    list.push(record);
  }
  return { list, added: list.length - current.length, refused };
}
