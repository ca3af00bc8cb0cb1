import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi, type Mock } from 'vitest';

import type { Folder, Prompt } from '../model/records';
import PromptCard, { DATA_PICTURE_DELAY_MS, type PromptCardActions } from './PromptCard';

const folders: Folder[] = [
  { id: 'all', name: 'All Prompts', system: true },
  { id: 'food', name: 'Food', color: '#f97316' },
  { id: 'odd', name: 'Odd', color: 'red; background: url(x)' },
];

function renderCard(prompt: Prompt, options: { selectionMode?: boolean; selected?: boolean } = {}) {
  const actions: { [K in keyof PromptCardActions]: Mock<PromptCardActions[K]> } = {
    onEdit: vi.fn(),
    onDelete: vi.fn(),
    onToggleFav: vi.fn(),
    onRate: vi.fn(),
    onCopy: vi.fn(),
    onDuplicate: vi.fn(),
    onPin: vi.fn(),
    onCreateVariation: vi.fn(),
    onViewVariations: vi.fn(),
    onToggleSelect: vi.fn(),
  };
  render(
    <PromptCard
      prompt={prompt}
      folders={folders}
      variationCount={prompt.variationGroup ? 3 : 0}
      selectionMode={options.selectionMode ?? false}
      selected={options.selected ?? false}
      {...actions}
    />,
  );
  return { actions, card: screen.getByRole('article') };
}

const fox: Prompt = { id: 'fox', title: 'Fox', rating: 3, folder: 'food', variationGroup: 'g' };

describe('prompt card', () => {
  it('opens the editor from anywhere but its controls, which do only their own thing', () => {
    const { actions, card } = renderCard(fox);
    fireEvent.click(within(card).getByText('Fox'));
    expect(actions.onEdit).toHaveBeenCalledWith(fox);

    fireEvent.click(screen.getByRole('button', { name: 'Add to favorites' }));
    fireEvent.click(screen.getByRole('button', { name: 'Copy prompt' }));
    fireEvent.click(screen.getByRole('button', { name: 'Rate 3 stars' }));
    fireEvent.click(screen.getByRole('button', { name: 'Rate 5 stars' }));
    fireEvent.click(screen.getByRole('button', { name: '3 var.' }));
    expect(actions.onToggleFav).toHaveBeenCalledWith('fox');
    expect(actions.onCopy).toHaveBeenCalledWith(fox);
    expect(actions.onRate.mock.calls).toEqual([
      ['fox', 0],
      ['fox', 5],
    ]);
    expect(actions.onViewVariations).toHaveBeenCalledWith('g');
    expect(actions.onEdit).toHaveBeenCalledTimes(1);

    fireEvent.keyDown(card, { key: 'Enter' });
    expect(actions.onEdit).toHaveBeenCalledTimes(2);
  });

  it('selects instead in selection mode, with only the stars and the badge shown inside', () => {
    const { actions, card } = renderCard(fox, { selectionMode: true, selected: true });
    expect(screen.queryByRole('button', { name: 'Copy prompt' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'More actions' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Rate/ })).toBeNull();
    fireEvent.click(within(card).getByRole('img', { name: 'Rating: 3 of 5' }));
    expect(actions.onToggleSelect).not.toHaveBeenCalled();

    fireEvent.click(within(card).getByText('Fox'));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select Fox' }));
    fireEvent.click(screen.getByRole('button', { name: '3 var.' }));
    expect(actions.onToggleSelect.mock.calls).toEqual([['fox'], ['fox']]);
    expect(actions.onViewVariations).toHaveBeenCalledWith('g');
    expect(actions.onEdit).not.toHaveBeenCalled();
  });

  it('shows texts from the library as text and only valid folder colours', () => {
    renderCard({ id: 'x', title: '<b>bold</b>', folder: 'odd', type: 'video' });
    expect(screen.getByText('<b>bold</b>')).toBeTruthy();
    expect(document.querySelector('b')).toBeNull();
    expect(screen.getByText('VIDEO')).toBeTruthy();
    expect(screen.getByText('Odd').getAttribute('style')).toBeNull();
  });

  it('draws a folder tag in its colour and names an untitled prompt', () => {
    renderCard({ id: 'y', folder: 'food' });
    expect(screen.getByRole('article', { name: 'Untitled' })).toBeTruthy();
    const tag = screen.getByText('Food');
    // The chip's styles mix its name and tint from this colour, for each scheme.
    expect(tag.style.getPropertyValue('--folder-colour')).toBe('#f97316');
    expect(screen.getByText('No image')).toBeTruthy();
  });

  it('falls back from a thumbnail that fails to the original, then to "No image"', () => {
    renderCard({ id: 'z', title: 'Zebra', image: '/pictures?id=z&kind=image&v=1' });
    const picture = () => screen.getByRole('img', { name: 'Zebra' }).getAttribute('src');
    expect(picture()).toBe('app://localhost/pictures?id=z&kind=image&v=1&size=thumb');
    fireEvent.error(screen.getByRole('img', { name: 'Zebra' }));
    expect(picture()).toBe('app://localhost/pictures?id=z&kind=image&v=1');
    fireEvent.error(screen.getByRole('img', { name: 'Zebra' }));
    expect(screen.queryByRole('img', { name: 'Zebra' })).toBeNull();
    expect(screen.getByText('No image')).toBeTruthy();
  });

  it('closes its menu on a press outside, and that press opens nothing else', async () => {
    const { actions, card } = renderCard(fox);
    fireEvent.click(screen.getByRole('button', { name: 'More actions' }));
    expect(await screen.findByRole('menu')).toBeTruthy();
    const title = within(card).getByText('Fox');
    // The menu listens for presses outside once it has opened.
    await new Promise((resolve) => setTimeout(resolve, 0));
    fireEvent.pointerDown(title);
    fireEvent.pointerUp(title);
    fireEvent.click(title);
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    expect(actions.onEdit).not.toHaveBeenCalled();

    fireEvent.click(title);
    expect(actions.onEdit).toHaveBeenCalledWith(fox);
  });

  it('draws a picture it holds as data only after a moment, by when a stored one has its URL', () => {
    vi.useFakeTimers();
    try {
      renderCard({ id: 'd', title: 'Data', image: 'data:image/png;base64,iVBORw0KGgo=' });
      expect(screen.queryByRole('img', { name: 'Data' })).toBeNull();
      expect(screen.queryByText('No image')).toBeNull();
      act(() => {
        vi.advanceTimersByTime(DATA_PICTURE_DELAY_MS);
      });
      expect(screen.getByRole('img', { name: 'Data' }).getAttribute('src')).toMatch(/^data:/);
    } finally {
      vi.useRealTimers();
    }
  });
});
