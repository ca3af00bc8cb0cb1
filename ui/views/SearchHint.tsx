import type { SearchProblem } from '../library/searchQuery';
import styles from './SearchHint.module.css';

/**
 * The quiet line under the search box that names what the search left out of the text (a term it
 * cannot read) and why. Always in the page, empty while there is nothing to say, so that a screen
 * reader hears it as it changes and the box can name it as its description.
 */
export default function SearchHint({
  id,
  problems,
}: {
  id: string;
  problems: readonly SearchProblem[];
}) {
  const said = problems.map((problem) => `${problem.text} (${problem.reason})`).join('; ');
  return (
    <p id={id} className={styles.hint} role="status">
      {problems.length > 0 && `Left out of the search: ${said}`}
    </p>
  );
}
