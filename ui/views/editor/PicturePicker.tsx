import { forwardRef, type ChangeEvent } from 'react';

import styles from './PicturePicker.module.css';

interface PicturePickerProps {
  /** Covers its drop target, to take a dropped file, while a drag is over it. */
  covering: boolean;
  label: string;
  onFile: (file: File) => void;
}

/**
 * The file input behind a drop target: it opens the system's file picker for pictures when the
 * target is clicked, and takes dropped files while it covers the target.
 */
const PicturePicker = forwardRef<HTMLInputElement, PicturePickerProps>(function PicturePicker(
  { covering, label, onFile },
  ref,
) {
  const onChange = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Emptied so that choosing the same file again is a change too.
    input.value = '';
    if (file !== undefined) onFile(file);
  };
  return (
    <input
      ref={ref}
      type="file"
      accept="image/*"
      tabIndex={-1}
      aria-label={label}
      className={covering ? styles.covering : styles.hidden}
      onChange={onChange}
      onClick={(event) => event.stopPropagation()}
    />
  );
});

export default PicturePicker;
