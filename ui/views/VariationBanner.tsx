import { GitBranch } from 'lucide-react';

import styles from './Banner.module.css';

/** Shown while the grid is narrowed to one variation group; counts what is visible. */
export default function VariationBanner({
  visible,
  onShowAll,
}: {
  visible: number;
  onShowAll: () => void;
}) {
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
