import { Download, LoaderCircle, Share2 } from 'lucide-react';
import { useEffect, useState } from 'react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { Prompt } from '../../model/records';
import { qrFileName } from '../../formats/fileNames';
import { qrImage, type QrImage } from '../../formats/qrImage';
import { encodeShareCode } from '../../formats/shareCode';
import DialogHeader from '../widgets/DialogHeader';
import Modal from '../widgets/Modal';
import form from '../widgets/Form.module.css';
import styles from './QrShareDialog.module.css';
import { useCopiedFlag } from './useCopiedFlag';

interface QrShareDialogProps {
  prompt: DeepReadonly<Prompt>;
  onClose: () => void;
  /** Writes the code to the clipboard; resolves to whether it did (the caller reports a failure). */
  copyCode: (code: string) => Promise<boolean>;
  /** Offers the file as a download; resolves to whether it was handed over. */
  saveFile: (file: { name: string; type: string; bytes: Uint8Array }) => Promise<boolean>;
  /** Takes the code when the clipboard refused it. */
  onCopyShareCode?: (code: string) => void;
}

/** What was made for one prompt: its share code and QR picture, as far as they could be made. */
interface Made {
  prompt: DeepReadonly<Prompt>;
  code?: string;
  image?: QrImage;
}

const TOO_LONG = 'Prompt is too long for a QR code. Use Copy Share Code instead.';

/** One prompt's share code as a QR code picture, which can be saved, and the code to copy. */
export default function QrShareDialog({
  prompt,
  onClose,
  copyCode,
  saveFile,
  onCopyShareCode,
}: QrShareDialogProps) {
  const [made, setMade] = useState<Made | undefined>(undefined);
  const [copied, showCopied] = useCopiedFlag();

  useEffect(() => {
    // A closed dialog, or one given another prompt meanwhile, drops what comes late.
    let wanted = true;
    const make = async () => {
      let code: string | undefined;
      try {
        code = await encodeShareCode([prompt]);
        const image = qrImage(code);
        if (wanted) setMade({ prompt, code, image });
      } catch {
        // The code, when it was made, stays: it can still be copied.
        if (wanted) setMade({ prompt, code });
      }
    };
    void make();
    return () => {
      wanted = false;
    };
  }, [prompt]);

  // Until the current prompt's result is in, the dialog is still making it.
  const current = made?.prompt === prompt ? made : undefined;
  const code = current?.code;
  const image = current?.image;

  const copy = async () => {
    if (code === undefined) return;
    if (await copyCode(code)) showCopied();
    else onCopyShareCode?.(code);
  };

  const save = () => {
    if (image === undefined) return;
    const file = { name: qrFileName(prompt.title), type: 'image/png', bytes: image.bytes };
    void saveFile(file);
  };

  return (
    <Modal layer="upper" dim={50} width={380} className={styles.panel} onBackdropClick={onClose}>
      <DialogHeader
        title="Share via QR Code"
        subtitle={prompt.title || 'Untitled'}
        onClose={onClose}
      />
      <div className={styles.body}>
        {current === undefined ? (
          <div className={styles.making} role="status" aria-label="Making the QR code">
            <LoaderCircle size={28} className={styles.spinner} aria-hidden="true" />
          </div>
        ) : image !== undefined ? (
          <img
            className={styles.image}
            src={image.dataUrl}
            alt="QR code"
            width={280}
            height={280}
          />
        ) : (
          <p className={styles.failure} role="alert">
            {TOO_LONG}
          </p>
        )}
        <p className={styles.hint}>Scan with Lumicrate mobile, or share the code below</p>
      </div>
      <div className={styles.footer}>
        {image !== undefined && (
          <button type="button" className={form.secondary} onClick={save}>
            <Download size={15} aria-hidden="true" /> Save PNG
          </button>
        )}
        <button
          type="button"
          className={`${form.primary} ${copied ? styles.copied : ''} ${code === undefined ? styles.unavailable : ''}`}
          aria-disabled={code === undefined}
          onClick={() => void copy()}
        >
          <Share2 size={15} aria-hidden="true" /> {copied ? 'Copied!' : 'Copy Share Code'}
        </button>
      </div>
    </Modal>
  );
}
