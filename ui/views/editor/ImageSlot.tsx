import { Upload, X } from 'lucide-react';
import { useRef } from 'react';

import { pictureSource } from '../../storage/pictureUrls';

import PicturePicker from './PicturePicker';
import styles from './ImageSlot.module.css';
import { useFileDrop } from './useFileDrop';

interface ImageSlotProps {
  label: string;
  picture: string | null;
  onFile: (file: File) => void;
  onRemove: () => void;
}

/** One of a video prompt's three pictures: start frame, end frame or reference image. */
export default function ImageSlot({ label, picture, onFile, onRemove }: ImageSlotProps) {
  const picker = useRef<HTMLInputElement>(null);
  const drop = useFileDrop(onFile);
  const browse = () => picker.current?.click();

  return (
    <div className={styles.slot}>
      <span className={styles.label}>{label}</span>
      <div
        className={`${styles.area} ${drop.highlighted ? styles.highlighted : ''}`}
        {...drop.targetProps}
      >
        <button
          type="button"
          className={styles.browse}
          aria-label={picture !== null ? `Replace ${label}` : `Add ${label}: drop or click`}
          onClick={browse}
        >
          {picture !== null ? (
            <img src={pictureSource(picture)} alt="" className={styles.picture} />
          ) : (
            <>
              <Upload size={18} aria-hidden="true" />
              <span>Drop or click</span>
            </>
          )}
        </button>
        {picture !== null && (
          <button
            type="button"
            className={styles.remove}
            title="Remove"
            aria-label={`Remove ${label}`}
            onClick={onRemove}
          >
            <X size={12} aria-hidden="true" />
          </button>
        )}
        <PicturePicker
          ref={picker}
          covering={drop.highlighted}
          label={`Choose ${label}`}
          onFile={onFile}
        />
      </div>
    </div>
  );
}
