import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import VersionHistory, { shortDateOf } from './VersionHistory';

describe('the version history view', () => {
  it('says when there is nothing to restore', () => {
    render(<VersionHistory history={[]} promptTitle="" onRestore={() => {}} onClose={() => {}} />);
    const view = screen.getByRole('dialog', { name: 'Version History' });
    expect(view.textContent).toContain('Untitled');
    expect(view.textContent).toContain('No previous versions saved yet.');
    expect(view.textContent).toContain(
      'Versions are saved automatically each time you edit a prompt.',
    );
  });

  it('lists the versions newest first and hands the chosen one back', () => {
    const history = [
      { id: 'p', title: 'Second', promptText: 'a fox', savedAt: '2026-05-01T15:07:00.000Z' },
      { id: 'p', title: '', promptText: '', savedAt: '2026-04-30T09:00:00.000Z' },
    ];
    const onRestore = vi.fn();
    render(
      <VersionHistory
        history={history}
        promptTitle="Now"
        onRestore={onRestore}
        onClose={() => {}}
      />,
    );
    const entries = screen.getAllByRole('listitem');
    expect(entries.map((entry) => entry.textContent)).toEqual([
      `Second${shortDateOf(history[0]!.savedAt)} Restorea fox`,
      `Untitled${shortDateOf(history[1]!.savedAt)} Restore`,
    ]);
    fireEvent.click(within(entries[1]!).getByRole('button', { name: 'Restore' }));
    expect(onRestore).toHaveBeenCalledWith(history[1]);
  });

  it('writes a time as month, day, hour and minute, without year or seconds', () => {
    const text = shortDateOf('2026-05-01T15:07:09.000Z');
    expect(text).toMatch(/May/);
    expect(text).toMatch(/:07/);
    expect(text).not.toMatch(/2026|:09/);
    expect(shortDateOf('not a time')).toBe('not a time');
  });
});
