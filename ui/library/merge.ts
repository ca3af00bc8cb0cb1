// How an import joins a list: nothing that is there changes or moves, and every incoming record
// with an id not yet present is appended in the incoming order.

import type { JsonObject } from '../client/records';

/** A record the storage service keeps: an object whose `id` is a non-empty string. */
export function isStorableRecord(value: unknown): value is JsonObject & { id: string } {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const id = (value as JsonObject).id;
  return typeof id === 'string' && id !== '';
}

export interface Merged<T> {
  list: T[];
  added: number;
}

/**
 * The current list followed by the incoming records it lacks. Incoming elements the storage
 * service would not keep (not an object, no usable id) are left out, and so is every repeat of
 * an id within the incoming list after its first: two records with one id would be two prompts
 * on screen but one row in storage.
 */
export function mergeById<T extends { id: string }>(
  current: readonly T[],
  incoming: readonly unknown[],
): Merged<T> {
  const ids = new Set(current.map((record) => record.id));
  const list = [...current];
  for (const record of incoming) {
    if (!isStorableRecord(record) || ids.has(record.id)) continue;
    ids.add(record.id);
    list.push(record as unknown as T);
  }
  return { list, added: list.length - current.length };
}
