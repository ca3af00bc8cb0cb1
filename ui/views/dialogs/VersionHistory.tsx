import { Clock, RotateCcw } from 'lucide-react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { HistoryEntry } from '../../model/records';
import DialogHeader from '../widgets/DialogHeader';
import form from '../widgets/Form.module.css';
import Modal from '../widgets/Modal';
import styles from './VersionHistory.module.css';

interface VersionHistoryProps {
  /** Newest first. */
  history: readonly DeepReadonly<HistoryEntry>[];
  promptTitle: string | undefined;
  onRestore: (entry: DeepReadonly<HistoryEntry>) => void;
  onClose: () => void;
}

const shortDate = new Intl.DateTimeFormat(undefined, {
  month: 'short',
  day: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
});

/** "May 1, 3:07 PM" in the user's time zone and locale; a time that is none as it stands. */
export function shortDateOf(savedAt: string): string {
  const time = Date.parse(savedAt);
  return Number.isNaN(time) ? savedAt : shortDate.format(time);
}

/** The saved versions of the prompt open in the editor, any of which can be loaded back. */
export default function VersionHistory({
  history,
  promptTitle,
  onRestore,
  onClose,
}: VersionHistoryProps) {
  return (
    <Modal layer="upper" dim={50} width={600} maxHeight="85vh" onBackdropClick={onClose}>
      <DialogHeader
        title="Version History"
        subtitle={promptTitle || 'Untitled'}
        onClose={onClose}
      />
      <div className={styles.body}>
        {history.length === 0 ? (
          <div className={styles.empty}>
            <Clock size={32} aria-hidden="true" />
            <p>No previous versions saved yet.</p>
            <p className={styles.emptyHint}>
              Versions are saved automatically each time you edit a prompt.
            </p>
          </div>
        ) : (
          <ol className={styles.entries}>
            {history.map((entry) => (
              <li key={entry.savedAt} className={styles.entry}>
                <div className={styles.entryTop}>
                  <div className={styles.entryTitles}>
                    <span className={styles.entryTitle}>{entry.title || 'Untitled'}</span>
                    <span className={styles.entryTime}>
                      <Clock size={11} aria-hidden="true" />
                      {shortDateOf(entry.savedAt)}
                    </span>
                  </div>
                  <button type="button" className={form.small} onClick={() => onRestore(entry)}>
                    <RotateCcw size={13} aria-hidden="true" /> Restore
                  </button>
                </div>
                {entry.promptText ? <p className={styles.text}>{entry.promptText}</p> : null}
              </li>
            ))}
          </ol>
        )}
      </div>
    </Modal>
  );
}
