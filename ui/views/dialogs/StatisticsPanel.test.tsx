import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { Prompt } from '../../model/records';
import StatisticsPanel from './StatisticsPanel';

const NOW = Date.parse('2026-06-15T12:00:00.000Z');

const tile = (label: string) => screen.getByRole('region', { name: label }).textContent;

describe('the statistics panel', () => {
  it('shows dashes and no bar sections for an empty library', () => {
    render(<StatisticsPanel prompts={[]} folders={[]} now={NOW} onClose={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Library Statistics' })).toBeTruthy();
    expect(
      ['Total', 'Favorites', 'Avg Rating', 'With Image', 'This week', 'This month', 'Pinned'].map(
        tile,
      ),
    ).toEqual([
      'Total0',
      'Favorites0—',
      'Avg Rating—0 rated',
      'With Image0—',
      'This week0',
      'This month0',
      'Pinned0',
    ]);
    for (const section of ['By Platform', 'By Folder', 'Top Tags']) {
      expect(screen.queryByRole('region', { name: section })).toBeNull();
    }
  });

  it('draws a bar row per platform, folder and tag, as wide as its share of the largest', () => {
    const prompts: Prompt[] = [
      { id: 'a', platform: 'Sora', folder: 'f', tags: 'sea, sky', rating: 5, favorite: true },
      { id: 'b', platform: 'Sora', tags: 'sea', rating: 4 },
      { id: 'c', platform: 'Flux', folder: 'f', createdAt: new Date(NOW - 1000).toISOString() },
    ];
    const onClose = vi.fn();
    render(
      <StatisticsPanel
        prompts={prompts}
        folders={[{ id: 'f', name: 'Birds', color: '#10b981' }]}
        now={NOW}
        onClose={onClose}
      />,
    );
    expect(tile('Favorites')).toBe('Favorites133% of library');
    expect(tile('Avg Rating')).toBe('Avg Rating4.52 rated');
    expect(tile('This week')).toBe('This week1');

    const rows = (section: string) =>
      within(screen.getByRole('region', { name: section }))
        .getAllByRole('listitem')
        .map((row) => [row.textContent, (row.querySelector('[style]') as HTMLElement).style.width]);
    expect(rows('By Platform')).toEqual([
      ['Sora2', '100%'],
      ['Flux1', '50%'],
    ]);
    expect(rows('By Folder')).toEqual([
      ['Birds2', '100%'],
      ['Uncategorized1', '50%'],
    ]);
    expect(rows('Top Tags')).toEqual([
      ['sea2', '100%'],
      ['sky1', '50%'],
    ]);

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });
});
