import { useCallback, useEffect, useRef, useState } from 'react';

/** How long a copy button reads "Copied!" after a successful copy. */
const COPIED_MS = 2000;

/**
 * The "Copied!" flag of a copy button: raised for two seconds after each successful copy, a new
 * copy starting the two seconds again. A copy that ends after the dialog closed raises nothing.
 */
export function useCopiedFlag(): [copied: boolean, showCopied: () => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(timer.current);
    };
  }, []);
  const showCopied = useCallback(() => {
    if (!mounted.current) return;
    clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  }, []);
  return [copied, showCopied];
}
