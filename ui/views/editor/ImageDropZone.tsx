import { Upload, X } from 'lucide-react';
import { useRef } from 'react';

import { pictureSource } from '../../storage/pictureUrls';

import PicturePicker from './PicturePicker';
import styles from './ImageDropZone.module.css';
import { useFileDrop } from './useFileDrop';

interface ImageDropZoneProps {
  picture: string | null;
  onFile: (file: File) => void;
  onRemove: () => void;
}

/** An image prompt's picture: dropped, picked with the file picker, or pasted. */
export default function ImageDropZone({ picture, onFile, onRemove }: ImageDropZoneProps) {
  const picker = useRef<HTMLInputElement>(null);
  const drop = useFileDrop(onFile);
  const browse = () => picker.current?.click();

  return (
    <div
      className={`${styles.zone} ${drop.highlighted ? styles.highlighted : ''}`}
      {...drop.targetProps}
    >
      {picture !== null ? (
        <>
          <button
            type="button"
            className={styles.browse}
            aria-label="Replace image"
            onClick={browse}
          >
            <img src={pictureSource(picture)} alt="" className={styles.picture} />
          </button>
          <button type="button" className={styles.remove} onClick={onRemove}>
            <X size={12} aria-hidden="true" />
            Remove
          </button>
        </>
      ) : (
        <button type="button" className={styles.browse} onClick={browse}>
          <Upload size={28} aria-hidden="true" />
          <span className={styles.hint}>Drop image here, click to browse, or paste</span>
          <span className={styles.subHint}>PNG, JPG under 4MB</span>
        </button>
      )}
      <PicturePicker
        ref={picker}
        covering={drop.highlighted}
        label="Choose image"
        onFile={onFile}
      />
    </div>
  );
}
