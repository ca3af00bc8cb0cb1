import { WandSparkles } from 'lucide-react';
import { useEffect, useRef } from 'react';

import styles from './ParametersFillBar.module.css';

interface ParametersFillBarProps {
  /** Nothing to offer, parameters to fill the fields from, or a fill that can be undone. */
  step: 'none' | 'offer' | 'filled';
  /** Scroll the bar into view when it offers: the picture it came from is far above it. */
  reveal: boolean;
  onFill: () => void;
  onUndo: () => void;
}

/**
 * The offer to split a generator's parameters into the editor's fields, then to undo that. The
 * status region (announced politely) stays in place while empty, so what appears in it is read
 * out; nothing in it takes the focus from the field the user is typing in.
 */
export default function ParametersFillBar({
  step,
  reveal,
  onFill,
  onUndo,
}: ParametersFillBarProps) {
  const bar = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (step === 'offer' && reveal) bar.current?.scrollIntoView({ block: 'nearest' });
  }, [step, reveal]);

  return (
    <div ref={bar} role="status">
      {step !== 'none' && (
        <div className={styles.bar}>
          <WandSparkles size={15} className={styles.icon} aria-hidden="true" />
          {step === 'filled' && (
            <span className={styles.text}>Fields filled from the parameters.</span>
          )}
          {/* One button throughout, so the focus stays on it between Fill and Undo. */}
          <button
            type="button"
            className={styles.action}
            onClick={step === 'offer' ? onFill : onUndo}
          >
            {step === 'offer' ? 'Fill fields from these parameters' : 'Undo'}
          </button>
        </div>
      )}
    </div>
  );
}
