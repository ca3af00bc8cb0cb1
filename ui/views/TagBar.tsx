import styles from './TagBar.module.css';
import { useController, useLibrary } from './useLibrary';

/**
 * The tags of the library with their counts, most used first; a chip turns its tag on or off.
 * It stays while a tag is active even when no prompt carries a tag any more, so an active
 * filter can always be cleared.
 */
export default function TagBar() {
  const controller = useController();
  const tagCounts = useLibrary(controller, (state) => controller.derived(state).tagCounts);
  const activeTags = useLibrary(controller, (state) => state.activeTags);
  const tagMode = useLibrary(controller, (state) => state.tagMode);
  if (tagCounts.length === 0 && activeTags.size === 0) return null;

  return (
    <div className={styles.bar} role="region" aria-label="Tags">
      <div className={styles.head}>
        <span className={styles.label}>Tags</span>
        {activeTags.size > 0 && (
          <>
            <div className={styles.mode} role="group" aria-label="Match">
              {(['or', 'and'] as const).map((mode) => (
                <button
                  key={mode}
                  type="button"
                  className={tagMode === mode ? styles.modeActive : styles.modeButton}
                  aria-pressed={tagMode === mode}
                  onClick={() => controller.setTagMode(mode)}
                >
                  {mode}
                </button>
              ))}
            </div>
            <button type="button" className={styles.clear} onClick={controller.clearTags}>
              Clear {activeTags.size}
            </button>
          </>
        )}
      </div>
      <div className={styles.chips}>
        {tagCounts.map(([tag, count]) => {
          const active = activeTags.has(tag);
          return (
            <button
              key={tag}
              type="button"
              className={active ? styles.chipActive : styles.chip}
              aria-pressed={active}
              onClick={() => controller.toggleTag(tag)}
            >
              {tag}
              <span className={styles.chipCount}>{count}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
