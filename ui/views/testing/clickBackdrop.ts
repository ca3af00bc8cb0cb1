import { fireEvent } from '@testing-library/react';

/** A click on a dialog's backdrop as a person makes it: pressed and released there. */
export function clickBackdrop(dialog: HTMLElement): void {
  const backdrop = dialog.parentElement!;
  fireEvent.pointerDown(backdrop);
  fireEvent.pointerUp(backdrop);
  fireEvent.click(backdrop);
}
