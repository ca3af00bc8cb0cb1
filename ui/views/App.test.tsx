import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { fixture } from '../library/testing/controllerFixture';
import App from './App';

// The grid measures itself to know which rows are on screen; happy-dom lays nothing out, so
// every element gets the size of a window.
Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
  configurable: true,
  get: () => 1000,
});
Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
  configurable: true,
  get: () => 800,
});
Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
  configurable: true,
  get: () => 800,
});
Object.defineProperty(HTMLElement.prototype, 'offsetWidth', {
  configurable: true,
  get: () => 1000,
});
HTMLElement.prototype.getBoundingClientRect = () => new DOMRect(0, 0, 1000, 800);

const LIBRARY = {
  'qb-last-backup': new Date().toISOString(),
  'qb-prompts-meta': [
    { id: 'a', title: 'Alpha', createdAt: '2026-01-02T00:00:00.000Z', tags: 'sea' },
    { id: 'b', title: 'Beta', createdAt: '2026-01-01T00:00:00.000Z' },
  ],
};

async function renderApp(stored: Record<string, unknown> = LIBRARY) {
  const fix = fixture(stored);
  render(<App controller={fix.controller} />);
  await act(() => fix.controller.start());
  return fix;
}

const key = (key: string, target: Element = document.activeElement ?? document.body) =>
  fireEvent.keyDown(target, { key });

describe('the application', () => {
  it('shows the loading screen until the library is in memory', async () => {
    const fix = fixture(LIBRARY);
    const release = fix.storage.hold('load qb-prompts-meta');
    render(<App controller={fix.controller} />);
    expect(screen.getByText('Loading your prompts...')).toBeTruthy();
    release();
    await act(() => fix.controller.start());
    expect(screen.getByRole('article', { name: 'Alpha' })).toBeTruthy();
  });

  it('says so when the library could not be opened, and opens it on Try again', async () => {
    const fix = fixture(LIBRARY);
    fix.storage.failWith = (call) =>
      call === 'load qb-prompts-meta' ? 'disk I/O error' : undefined;
    render(<App controller={fix.controller} />);
    await act(() => fix.controller.start());
    const notice = screen.getByRole('alert');
    expect(notice.textContent).toBe(
      'Your library could not be opened, so changes are not being saved. (disk I/O error)Try again',
    );
    expect(screen.queryByRole('article')).toBeNull();
    expect(screen.queryByText('No prompts yet')).toBeNull();

    fix.storage.failWith = () => undefined;
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('article', { name: 'Alpha' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens a card with Enter, and gives the focus back to it when the editor closes', async () => {
    await renderApp();
    const card = screen.getByRole('article', { name: 'Alpha' });
    card.focus();
    key('Enter', card);
    const editor = await screen.findByRole('dialog', { name: 'Edit Prompt' });
    await waitFor(() => expect(editor.contains(document.activeElement)).toBe(true));
    key('Escape');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(card));
  });

  it('keeps typed work from n and /, and closes the top layer first with Escape', async () => {
    const fix = await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    await screen.findByRole('dialog', { name: 'New Prompt' });
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'Half written' } });
    const video = screen.getByRole('button', { name: 'Video' });
    video.focus();
    key('n', video);
    key('/', video);
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Half written');

    act(() => fix.controller.askToDeletePrompt('a'));
    await screen.findByRole('alertdialog');
    key('Escape');
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(screen.getByRole('dialog', { name: 'New Prompt' })).toBeTruthy();
    key('Escape');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('keeps Clear in reach while a tag filter is active and tells an emptied grid apart', async () => {
    const fix = await renderApp();
    fireEvent.click(screen.getByRole('button', { name: /^sea/ }));
    expect(screen.getAllByRole('article')).toHaveLength(1);
    await act(() => fix.controller.savePrompt({ id: 'a', title: 'Alpha' }));
    const tags = screen.getByRole('region', { name: 'Tags' });
    expect(within(tags).getByRole('button', { name: 'Clear 1' })).toBeTruthy();
    expect(screen.getByText('No prompts match the filters')).toBeTruthy();
    expect(screen.queryByText('No prompts yet')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    expect(screen.getAllByRole('article')).toHaveLength(2);
  });

  it('offers a share code for at most ten prompts, and a QR code for exactly one', async () => {
    const prompts = Array.from({ length: 11 }, (_, i) => ({ id: `p${i}`, title: `Prompt ${i}` }));
    const fix = await renderApp({ ...LIBRARY, 'qb-prompts-meta': prompts });
    act(() => fix.controller.toggleSelectionMode());
    act(() => fix.controller.toggleSelected('p0'));
    expect(screen.getByRole('button', { name: 'QR Code' })).toBeTruthy();
    act(() => prompts.slice(1, 10).forEach((prompt) => fix.controller.toggleSelected(prompt.id)));
    expect(screen.queryByRole('button', { name: 'QR Code' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Share Code' }).hasAttribute('disabled')).toBe(false);
    act(() => fix.controller.toggleSelected('p10'));
    const share = screen.getByRole('button', { name: 'Share Code' });
    expect(share.hasAttribute('disabled')).toBe(true);
    expect(share.getAttribute('title')).toBe('Max 10 prompts for share code');
    expect(screen.getByRole('button', { name: 'Export 11 CSV' })).toBeTruthy();
  });

  it('keeps the focus on the sidebar toggle as it collapses and widens the sidebar', async () => {
    await renderApp();
    const collapse = screen.getByRole('button', { name: 'Collapse sidebar' });
    collapse.focus();
    fireEvent.click(collapse);
    expect(screen.queryByRole('button', { name: 'New Prompt' })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Expand sidebar' }));
    fireEvent.click(document.activeElement!);
    expect(screen.getByRole('button', { name: 'New Prompt' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Collapse sidebar' }));
  });

  it('names a failed save in a toast and leaves the editor open with what was typed', async () => {
    const fix = await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    await screen.findByRole('dialog', { name: 'New Prompt' });
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'Kept' } });
    fix.storage.failWith = (call) =>
      call === 'save qb-prompts-meta' ? 'database is locked' : undefined;
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Add Prompt' }));
    const failure = await screen.findByRole('alert');
    expect(failure.textContent).toBe("Couldn't save the prompt: database is locked");
    // No status region (the toast, the editor's fill bar) tells of a success.
    for (const status of screen.getAllByRole('status')) expect(status.textContent).toBe('');
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Kept');
  });

  it('offers the three looks in the sidebar, pressing the chosen one and marking the page', async () => {
    const fix = await renderApp({ ...LIBRARY, 'lumicrate-theme': 'light' });
    const themes = screen.getByRole('group', { name: 'Theme' });
    const pressed = () =>
      within(themes)
        .getAllByRole('button')
        .map((button) => [button.textContent, button.getAttribute('aria-pressed')]);
    expect(pressed()).toEqual([
      ['System', 'false'],
      ['Light', 'true'],
      ['Dark', 'false'],
    ]);
    expect(document.documentElement.dataset.theme).toBe('light');

    fireEvent.click(within(themes).getByRole('button', { name: 'Dark' }));
    expect(pressed()).toEqual([
      ['System', 'false'],
      ['Light', 'false'],
      ['Dark', 'true'],
    ]);
    expect(document.documentElement.dataset.theme).toBe('dark');
    await waitFor(() => expect(fix.storage.get('lumicrate-theme')).toBe('dark'));
  });
});

describe('tags across the library', () => {
  const TAGGED = {
    'qb-last-backup': new Date().toISOString(),
    'qb-prompts-meta': [
      { id: 'a', title: 'Alpha', createdAt: '2026-01-03T00:00:00.000Z', tags: 'sea, watercolour' },
      { id: 'b', title: 'Beta', createdAt: '2026-01-02T00:00:00.000Z', tags: 'watercolor' },
      { id: 'c', title: 'Gamma', createdAt: '2026-01-01T00:00:00.000Z', tags: 'sea' },
    ],
  };
  const rows = (dialog: HTMLElement) =>
    within(dialog)
      .getAllByRole('listitem')
      .map((row) => row.textContent);

  it('lists the tags with their counts, renames one and merges one after a question', async () => {
    const fix = await renderApp(TAGGED);
    fireEvent.click(screen.getByRole('button', { name: 'Tags' }));
    const dialog = await screen.findByRole('dialog', { name: 'Tags' });
    expect(rows(dialog)).toEqual(['sea2 prompts', 'watercolor1 prompt', 'watercolour1 prompt']);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Name' }));
    expect(rows(dialog)[0]).toBe('sea2 prompts');
    fireEvent.change(within(dialog).getByLabelText('Filter tags'), { target: { value: 'WATER' } });
    expect(rows(dialog)).toHaveLength(2);
    fireEvent.change(within(dialog).getByLabelText('Filter tags'), { target: { value: '' } });

    // Escape in the name field ends the rename only.
    fireEvent.click(within(dialog).getByRole('button', { name: 'Rename sea' }));
    const name = within(dialog).getByLabelText('New name for sea');
    key('Escape', name);
    expect(within(dialog).queryByLabelText('New name for sea')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Tags' })).toBeTruthy();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Rename sea' }));
    fireEvent.change(within(dialog).getByLabelText('New name for sea'), {
      target: { value: 'a, b' },
    });
    fireEvent.submit(within(dialog).getByLabelText('New name for sea'));
    expect(within(dialog).getByRole('alert').textContent).toBe("A tag can't contain a comma");
    fireEvent.change(within(dialog).getByLabelText('New name for sea'), {
      target: { value: 'Ocean' },
    });
    fireEvent.submit(within(dialog).getByLabelText('New name for sea'));
    await waitFor(() => expect(rows(dialog)[0]).toBe('Ocean2 prompts'));
    await waitFor(() =>
      expect(document.activeElement?.getAttribute('aria-label')).toBe('Rename Ocean'),
    );
    expect(fix.controller.getState().toast?.message).toBe(
      'Renamed tag "sea" to "Ocean": 2 prompts',
    );

    fireEvent.click(within(dialog).getByRole('button', { name: 'Rename watercolour' }));
    fireEvent.change(within(dialog).getByLabelText('New name for watercolour'), {
      target: { value: 'watercolor' },
    });
    fireEvent.submit(within(dialog).getByLabelText('New name for watercolour'));
    const question = await screen.findByRole('alertdialog');
    expect(question.textContent).toContain(
      'Merge the tag "watercolour" into "watercolor"? This changes 1 prompt.',
    );
    fireEvent.click(within(question).getByRole('button', { name: 'Merge' }));
    await waitFor(() => expect(rows(dialog)).toEqual(['Ocean2 prompts', 'watercolor2 prompts']));
    // The row asked about is gone: the keyboard goes on from the filter.
    await waitFor(() =>
      expect(document.activeElement).toBe(within(dialog).getByLabelText('Filter tags')),
    );
  });

  it('adds tags to the selected prompts from a field that offers the library tags', async () => {
    const fix = await renderApp(TAGGED);
    act(() => {
      fix.controller.toggleSelectionMode();
      fix.controller.toggleSelected('b');
      fix.controller.toggleSelected('c');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Add Tags…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add Tags' });
    const field = within(dialog).getByRole('combobox', { name: 'Tags' });
    fireEvent.change(field, { target: { value: 'wat' } });
    key('ArrowDown', field);
    key('Enter', field);
    expect((field as HTMLInputElement).value).toBe('watercolour, ');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const tags = fix.controller.getState().prompts.map((prompt) => prompt.tags);
    expect(tags).toEqual(['sea, watercolour', 'watercolor, watercolour', 'sea, watercolour']);
  });

  it("closes the editor's tag list with Escape and the editor with the next", async () => {
    await renderApp(TAGGED);
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    await screen.findByRole('dialog', { name: 'New Prompt' });
    const field = screen.getByRole('combobox', { name: 'Tags (comma-separated)' });
    fireEvent.change(field, { target: { value: 'se' } });
    const list = screen.getByRole('listbox', { name: 'Tags' });
    expect(
      within(list)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['sea']);
    key('Escape', field);
    expect(within(list).queryAllByRole('option')).toHaveLength(0);
    expect(screen.getByRole('dialog', { name: 'New Prompt' })).toBeTruthy();
    key('Escape', field);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('the search box', () => {
  it('names under the box what the search left out, and searches by the rest', async () => {
    await renderApp();
    const box = screen.getByRole('textbox', { name: 'Search prompts' });
    const hint = document.getElementById(box.getAttribute('aria-describedby') ?? '');
    fireEvent.change(box, { target: { value: 'rating:>9 tag:sea' } });
    expect(hint?.textContent).toBe(
      'Left out of the search: rating:>9 (rating takes 0 to 5, >=N or <=N)',
    );
    expect(screen.getAllByRole('article')).toHaveLength(1);
    expect(screen.getByRole('article', { name: 'Alpha' })).toBeTruthy();
    fireEvent.change(box, { target: { value: 'title:beta' } });
    expect(hint?.textContent).toBe('');
    expect(screen.getByRole('article', { name: 'Beta' })).toBeTruthy();
  });

  it('shows the syntax from the button beside it, which Escape closes alone', async () => {
    const fix = await renderApp();
    act(() => fix.controller.toggleSelectionMode());
    const button = screen.getByRole('button', { name: 'Search syntax' });
    fireEvent.click(button);
    const panel = screen.getByRole('dialog', { name: 'Search syntax' });
    expect(within(panel).getByText('rating:>=4')).toBeTruthy();
    expect(within(panel).getByText('cat OR dog')).toBeTruthy();
    key('Escape');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Search syntax' })).toBeNull());
    expect(document.activeElement).toBe(button);
    // The window's Escape was left to the panel: selection mode is still on.
    expect(fix.controller.getState().selectionMode).toBe(true);
  });
});
