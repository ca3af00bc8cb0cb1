import { counterText, counterTone } from './counter';
import styles from './CharacterCounter.module.css';

/** The length of a text, against a limit when it has one; it never blocks anything. */
export default function CharacterCounter({ text, limit }: { text: string; limit?: number }) {
  return (
    <div className={`${styles.counter} ${styles[counterTone(text.length, limit)]}`}>
      {counterText(text.length, limit)}
    </div>
  );
}
