import { GitBranch } from 'lucide-react';

import styles from './Banner.module.css';
import { useController, useLibrary } from './useLibrary';

/** Shown while the grid is narrowed to one variation group; counts what is visible. */
export default function VariationBanner() {
  const controller = useController();
  const visible = useLibrary(
    controller,
    (state) => controller.derived(state).visiblePrompts.length,
  );
  const onShowAll = () => controller.close('variationGroup');
  return (
    <div
      className={`${styles.banner} ${styles.variation}`}
      role="region"
      aria-label="Variation group"
    >
      <span className={styles.text}>
        <GitBranch size={14} aria-hidden="true" />
        Variation group · {visible} {visible === 1 ? 'prompt' : 'prompts'}
      </span>
      <button type="button" className={styles.end} onClick={onShowAll}>
        Show all
      </button>
    </div>
  );
}
