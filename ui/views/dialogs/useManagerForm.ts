import { useEffect, useRef, useState } from 'react';

/** The record being written: a stored one, or a new one with the id and time it will take. */
export interface Writing<T> {
  existing: T | undefined;
  fresh: { id: string; createdAt: string };
}

/**
 * What a manager holds while a record is written. A new record's id is made once per form, so a
 * retried save never adds it twice; the form closes only once its save succeeded, and a second
 * click while a save runs does nothing. The name field takes the focus whenever a form opens.
 */
export function useManagerForm<T>(
  newId: () => string,
  timestamp: () => string,
  onSave: (record: T) => Promise<boolean>,
) {
  const [writing, setWriting] = useState<Writing<T> | null>(null);
  const saving = useRef(false);
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (writing !== null) nameField.current?.focus();
  }, [writing]);

  return {
    writing,
    nameField,
    start(existing: T | undefined) {
      setWriting({ existing, fresh: { id: newId(), createdAt: timestamp() } });
    },
    cancel() {
      setWriting(null);
    },
    /** Saves the finished record; undefined (the form not ready) does nothing. */
    async save(record: T | undefined) {
      if (record === undefined || saving.current) return;
      saving.current = true;
      try {
        if (await onSave(record)) setWriting(null);
      } finally {
        saving.current = false;
      }
    },
  };
}
