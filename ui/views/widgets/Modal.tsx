import * as Dialog from '@radix-ui/react-dialog';
import { useRef, useState, type ReactNode, type RefObject } from 'react';

import type { Layer } from '../../library/dialogs';
import styles from './Modal.module.css';

/** How a dialog covers the window (the table of dialogs gives each its own). */
interface ModalLook {
  layer: Layer;
  /** Backdrop darkness: 40, 45 or 50 (% black); the blur goes with it. */
  dim: 40 | 45 | 50;
  /** The panel's greatest width in pixels. */
  width: number;
  /** The version history is kept a little lower than the others. */
  maxHeight?: '85vh' | '90vh';
}

interface ModalProps extends ModalLook {
  /**
   * Called for a click on the backdrop (pressed and released there); without it such a click does
   * nothing.
   */
  onBackdropClick?: () => void;
  /** The control that has the focus when the dialog opens (else the first one). */
  initialFocus?: RefObject<HTMLElement | null>;
  role?: 'dialog' | 'alertdialog';
  className?: string;
  children: ReactNode;
}

/** The dialog's heading, which also names the dialog for assistive technology. */
export const ModalTitle = Dialog.Title;

/**
 * A dialog over the window: a dimmed, blurred backdrop with a centred panel that keeps the focus
 * inside while it is open and gives it back when it closes. Escape is left to the window's key
 * handling, which closes the top layer first.
 */
export default function Modal({
  layer,
  dim,
  width,
  maxHeight = '90vh',
  onBackdropClick,
  initialFocus,
  role = 'dialog',
  className,
  children,
}: ModalProps) {
  // Taken while the dialog renders for the first time, before it moves the focus inside.
  const [returnFocusTo] = useState(() =>
    typeof document === 'undefined' ? null : (document.activeElement as HTMLElement | null),
  );
  // A press that began in the panel (selecting a field's text, say) and was released over the
  // backdrop is no click on the backdrop: closing then would throw away what was typed.
  const pressOnBackdrop = useRef(false);

  return (
    <Dialog.Root open modal>
      <Dialog.Portal>
        <Dialog.Overlay
          className={`${styles.backdrop} ${styles[layer]} ${styles[`dim${dim}`]}`}
          onPointerDown={(event) => {
            pressOnBackdrop.current = event.target === event.currentTarget;
          }}
          onPointerUp={(event) => {
            if (event.target !== event.currentTarget) pressOnBackdrop.current = false;
          }}
          onClick={(event) => {
            const pressed = pressOnBackdrop.current;
            pressOnBackdrop.current = false;
            if (pressed && event.target === event.currentTarget) onBackdropClick?.();
          }}
        >
          <Dialog.Content
            role={role}
            aria-describedby={undefined}
            className={`${styles.panel} ${className ?? ''}`}
            style={{ maxWidth: width, maxHeight }}
            onEscapeKeyDown={(event) => event.preventDefault()}
            onPointerDownOutside={(event) => event.preventDefault()}
            onInteractOutside={(event) => event.preventDefault()}
            onOpenAutoFocus={(event) => {
              if (initialFocus?.current) {
                event.preventDefault();
                initialFocus.current.focus();
              }
            }}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              if (returnFocusTo?.isConnected) returnFocusTo.focus();
            }}
          >
            {children}
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
