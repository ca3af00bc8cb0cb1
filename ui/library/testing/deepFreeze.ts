// Records in the controller's state are never changed in place; the tests freeze them, so code
// that does change one throws at once instead of changing a snapshot views already hold.

/** Plain objects and arrays, the shapes records are made of; files, bytes and sets are left. */
function isPlain(value: unknown): value is object {
  if (typeof value !== 'object' || value === null) return false;
  if (Array.isArray(value)) return true;
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** Freezes the value and every plain object and array in it; returns it. */
export function deepFreeze<T>(value: T): T {
  if (!isPlain(value) || Object.isFrozen(value)) return value;
  Object.freeze(value);
  for (const member of Object.values(value)) deepFreeze(member);
  return value;
}
