import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import ConfirmDialog from './ConfirmDialog';
import Modal, { ModalTitle } from './Modal';
import StarRating from './StarRating';
import Toast, { TOAST_MS } from './Toast';
import { clickBackdrop } from '../testing/clickBackdrop';

describe('toast', () => {
  it('closes 2500 ms after its message shows, a new message starting the time again', () => {
    vi.useFakeTimers();
    try {
      const onClose = vi.fn();
      const view = render(
        <Toast key={1} message="Prompt added" tone="success" serial={1} onClose={onClose} />,
      );
      act(() => {
        vi.advanceTimersByTime(2000);
      });
      view.rerender(
        <Toast key={2} message="Prompt deleted" tone="success" serial={2} onClose={onClose} />,
      );
      act(() => {
        vi.advanceTimersByTime(TOAST_MS - 1);
      });
      expect(onClose).not.toHaveBeenCalled();
      expect(screen.getByText('Prompt deleted')).toBeTruthy();
      act(() => {
        vi.advanceTimersByTime(1);
      });
      expect(onClose).toHaveBeenCalledWith(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('star rating', () => {
  it.each([
    [3, 3, 0],
    [3, 5, 5],
    [3, 1, 1],
    [0, 2, 2],
  ])('with rating %i a click on star %i gives %i', (rating, star, given) => {
    const onChange = vi.fn();
    const outer = vi.fn();
    render(
      <div onClick={outer}>
        <StarRating rating={rating} onChange={onChange} />
      </div>,
    );
    fireEvent.click(
      screen.getByRole('button', { name: `Rate ${star} star${star === 1 ? '' : 's'}` }),
    );
    expect(onChange).toHaveBeenCalledWith(given);
    expect(outer).not.toHaveBeenCalled();
  });

  it('fills the whole stars of a fractional rating and shows without buttons when fixed', () => {
    render(<StarRating rating={3.5} />);
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    const stars = screen.getByRole('img', { name: 'Rating: 3 of 5' }).querySelectorAll('svg');
    expect([...stars].map((star) => star.getAttribute('class')?.includes('filled'))).toEqual([
      true,
      true,
      true,
      false,
      false,
    ]);
  });
});

describe('confirm dialog', () => {
  it('is named by its question and answers with its buttons and its backdrop', () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <ConfirmDialog message="Delete this prompt?" onConfirm={onConfirm} onCancel={onCancel} />,
    );
    const dialog = screen.getByRole('alertdialog', { name: 'Delete this prompt?' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    fireEvent.click(dialog);
    expect(onCancel).not.toHaveBeenCalled();
    clickBackdrop(dialog);
    expect(onCancel).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});

describe('dialog backdrop', () => {
  const renderDialog = () => {
    const onBackdropClick = vi.fn();
    render(
      <Modal layer="base" dim={45} width={680} onBackdropClick={onBackdropClick}>
        <ModalTitle>Editor</ModalTitle>
        <input aria-label="Title" defaultValue="typed work" />
      </Modal>,
    );
    const panel = screen.getByRole('dialog', { name: 'Editor' });
    return {
      onBackdropClick,
      field: screen.getByLabelText('Title'),
      backdrop: panel.parentElement!,
    };
  };

  // A click's target is the element under both the press and the release: the backdrop when
  // either happened over it, as the panel lies inside the backdrop.
  it.each([
    ['pressed and released on the backdrop', 'backdrop', 'backdrop', 1],
    ['pressed in a field and released over the backdrop', 'field', 'backdrop', 0],
    ['pressed on the backdrop and released in a field', 'backdrop', 'field', 0],
  ] as const)('closes only when %s', (_, down, up, closes) => {
    const { onBackdropClick, field, backdrop } = renderDialog();
    const at = { field, backdrop };
    fireEvent.pointerDown(at[down]);
    fireEvent.pointerUp(at[up]);
    fireEvent.click(backdrop);
    expect(onBackdropClick).toHaveBeenCalledTimes(closes);
  });
});
