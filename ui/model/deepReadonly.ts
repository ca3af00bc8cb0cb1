// Records in the library's state are never changed in place: every snapshot, every view and what
// storage was last told hold the same objects, so a change is always a new record. This type says
// so all the way down, so that writing into a nested list (a prompt's camera motions, a template's
// variables) is refused as well as writing a field.

/**
 * T with every property and every array item read-only, at every depth. Maps and sets become
 * their read-only views; functions, files and bytes are left as they are, being no part of a
 * record's JSON.
 */
export type DeepReadonly<T> = T extends (...args: never[]) => unknown
  ? T
  : T extends Blob | ArrayBuffer | ArrayBufferView
    ? T
    : T extends ReadonlyMap<infer Key, infer Value>
      ? ReadonlyMap<DeepReadonly<Key>, DeepReadonly<Value>>
      : T extends ReadonlySet<infer Item>
        ? ReadonlySet<DeepReadonly<Item>>
        : T extends readonly (infer Item)[]
          ? DeepReadonlyArray<Item>
          : T extends object
            ? { readonly [K in keyof T]: DeepReadonly<T[K]> }
            : T;

// An interface, not the mapped type above: its items are worked out only when looked at. Mapped
// over a list of a recursive type such as JsonValue, the mapped type expands every level at once,
// stops at the compiler's depth limit and leaves the records' unknown fields typed `any`. Messages
// also name the interface rather than spell out every level.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- the interface is the point
interface DeepReadonlyArray<Item> extends ReadonlyArray<DeepReadonly<Item>> {}
