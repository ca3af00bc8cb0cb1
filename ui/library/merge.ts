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
  const { added, refused } = newRecords(
    new Set(current.map((record) => record.id)),
    incoming,
    restore,
    nameOf,
  );
  return { list: [...current, ...added], added: added.length, refused };
}

/**
 * The incoming records whose ids are not in `ids`, as mergeById takes them, each id added to
 * `ids` as its record is taken: an import of many batches keeps one set for all of them.
 */
export function newRecords<T extends { id: string }>(
  ids: Set<string>,
  incoming: readonly unknown[],
  restore: (value: unknown) => T | undefined,
  nameOf: (record: T) => string,
): { added: T[]; refused: Refusal[] } {
  const added: T[] = [];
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
    added.push(record);
  }
  return { added, refused };
}
