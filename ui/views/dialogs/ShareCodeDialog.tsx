import { Download, Share2 } from 'lucide-react';
import { useId, useRef, useState } from 'react';

import { decodeShareCode } from '../../formats/shareCode';
import DialogHeader from '../widgets/DialogHeader';
import Modal from '../widgets/Modal';
import form from '../widgets/Form.module.css';
import styles from './ShareCodeDialog.module.css';
import { useCopiedFlag } from './useCopiedFlag';

interface ShareCodeDialogProps {
  /** The code to show; empty to paste one in and import it. */
  initialCode: string;
  /** Takes the decoded prompts (unchecked); the caller closes the dialog once they are in. */
  onImport: (prompts: unknown[]) => Promise<boolean>;
  onClose: () => void;
  /** Writes the code to the clipboard; resolves to whether it did. */
  copyCode: (code: string) => Promise<boolean>;
}

/**
 * A share code in one of two modes: shown, to be copied (by hand when the clipboard refused it),
 * or pasted in, to be imported.
 */
export default function ShareCodeDialog({
  initialCode,
  onImport,
  onClose,
  copyCode,
}: ShareCodeDialogProps) {
  const showing = initialCode !== '';
  const errorId = useId();
  const field = useRef<HTMLTextAreaElement>(null);
  const copyButton = useRef<HTMLButtonElement>(null);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  // The flag as of this moment: a second click may come before the first one's render.
  const importRunning = useRef(false);
  const [copied, showCopied] = useCopiedFlag();
  const blank = text.trim() === '';

  const runImport = async () => {
    if (blank || importRunning.current) return;
    importRunning.current = true;
    setError(null);
    setImporting(true);
    try {
      const result = await decodeShareCode(text);
      if (result.ok) await onImport(result.prompts);
      else setError(result.message);
    } finally {
      importRunning.current = false;
      setImporting(false);
    }
  };

  const copy = async () => {
    // A refused copy changes nothing: the code stays on screen to be copied by hand.
    if (await copyCode(initialCode)) showCopied();
  };

  return (
    <Modal
      layer="upper"
      dim={50}
      width={520}
      className={styles.panel}
      initialFocus={showing ? copyButton : field}
      onBackdropClick={onClose}
    >
      <DialogHeader
        title={showing ? 'Share Code' : 'Import from Code'}
        subtitle={
          showing ? 'Copy this code to share your prompts' : 'Paste a share code starting with QB1:'
        }
        onClose={onClose}
      />
      <div className={styles.body}>
        {showing ? (
          <textarea
            ref={field}
            className={`${form.field} ${styles.code} ${styles.shown}`}
            aria-label="Share code"
            value={initialCode}
            readOnly
            spellCheck={false}
            onClick={(event) => event.currentTarget.select()}
          />
        ) : (
          <>
            <textarea
              ref={field}
              className={`${form.field} ${styles.code} ${error !== null ? styles.invalid : ''}`}
              aria-label="Share code"
              aria-invalid={error !== null}
              aria-describedby={error !== null ? errorId : undefined}
              placeholder="Paste your QB1: share code here…"
              value={text}
              spellCheck={false}
              autoCapitalize="off"
              autoComplete="off"
              onChange={(event) => {
                setText(event.currentTarget.value);
                setError(null);
              }}
            />
            {error !== null && (
              <p id={errorId} className={styles.error} role="alert">
                {error}
              </p>
            )}
            <p className={styles.hint}>
              Share codes start with <code className={form.code}>QB1:</code> and can be pasted from
              Discord, email, or any text. Images are not included in share codes.
            </p>
          </>
        )}
        <div className={form.buttons}>
          <button type="button" className={form.secondary} onClick={onClose}>
            {showing ? 'Done' : 'Cancel'}
          </button>
          {showing ? (
            <button
              ref={copyButton}
              type="button"
              className={`${form.primary} ${copied ? styles.copied : ''}`}
              onClick={() => void copy()}
            >
              <Share2 size={15} aria-hidden="true" /> {copied ? 'Copied!' : 'Copy Code'}
            </button>
          ) : (
            <button
              type="button"
              className={`${form.primary} ${blank || importing ? styles.unavailable : ''}`}
              aria-disabled={blank || importing}
              onClick={() => void runImport()}
            >
              <Download size={15} aria-hidden="true" /> {importing ? 'Importing…' : 'Import'}
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}
