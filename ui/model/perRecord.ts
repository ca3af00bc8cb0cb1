/**
 * `make` remembered per record object. The library's records are never changed in place, so a
 * record that did not change since the last time keeps what was made from it: saving a large list
 * after one edit makes one new value, not one per record.
 */
export function perRecord<R extends object, V>(make: (record: R) => V): (record: R) => V {
  const made = new WeakMap<R, V>();
  return (record) => {
    if (made.has(record)) return made.get(record) as V;
    const value = make(record);
    made.set(record, value);
    return value;
  };
}
