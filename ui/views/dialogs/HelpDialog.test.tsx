import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { ESCAPE_ORDER, type Closable } from '../../library/dialogs';
import HelpDialog from './HelpDialog';
import { clickBackdrop } from '../testing/clickBackdrop';

const TITLES = [
  'Getting Started',
  'Managing Prompts',
  'Folders & Favorites',
  'Tags & Filtering',
  'Templates',
  'Style Presets',
  'Bulk Actions',
  'Prompt Variations',
  'Pin to Top',
  'Version History',
  'Keyboard Shortcuts',
  'Sharing',
  'Data & Backups',
  'Statistics',
];

const sectionButtons = () =>
  within(screen.getByRole('navigation', { name: 'Help sections' })).getAllByRole('button');
const show = (title: string) => fireEvent.click(screen.getByRole('button', { name: title }));
const shownText = (title: string) => screen.getByRole('region', { name: title }).textContent ?? '';

describe('the help dialog', () => {
  it('lists the sections in order and shows the one clicked, titled in the header', () => {
    render(<HelpDialog version="1.1.0" onClose={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Help & Documentation' })).toBeTruthy();
    expect(sectionButtons().map((button) => button.textContent)).toEqual(TITLES);

    for (const title of TITLES) {
      show(title);
      expect(screen.getByText(`${title} · v1.1.0`, { selector: 'p' })).toBeTruthy();
      expect(sectionButtons().map((button) => button.getAttribute('aria-current'))).toEqual(
        TITLES.map((other) => (other === title ? 'true' : null)),
      );
      // Every mark in the guide's texts is closed, so none shows as written.
      expect(shownText(title)).not.toMatch(/\*\*|`/);
    }
  });

  it.each([
    ['Getting Started', 'Everything lives on your machine — no account, no internet connection'],
    ['Managing Prompts', '⋯ menu'],
    ['Tags & Filtering', 'Tags are case-sensitive. Use consistent casing (e.g. always lowercase)'],
    ['Tags & Filtering', 'rating:4, rating:>=4, rating:<=2: Stars from 0 to 5'],
    ['Tags & Filtering', 'model:sdxl seed:1-1000000 rating:>=3 -blurry'],
    ['Templates', 'Sidebar → Tools → Templates'],
    ['Templates', '{subject} in {art_style} style, {color_palette} color palette, highly detailed'],
    ['Style Presets', 'Sidebar → Tools → Style Presets'],
    ['Bulk Actions', 'checklist icon (a list with check marks)'],
    ['Bulk Actions', 'Move to folder…'],
    ['Bulk Actions', 'title, prompt, negative_prompt, tags, folder, platform, rating, notes'],
    ['Version History', 'Up to 10 versions are kept per prompt — the oldest is dropped when'],
    ['Sharing', 'three ways to share prompts and one way to import them — all offline'],
    ['Sharing', 'Share Code (QB1:…)'],
    ['Sharing', 'exactly one prompt'],
    ['Data & Backups', 'lumicrate-backup-YYYY-MM-DD.json'],
    ['Data & Backups', 'a separate location — a cloud drive or USB — in case your system'],
    ['Statistics', "What's shown"],
  ])('shows in %s the text "%s" exactly', (title, text) => {
    render(<HelpDialog onClose={() => {}} />);
    show(title);
    expect(shownText(title)).toContain(text);
  });

  it('marks names of buttons in bold and literal texts as code', () => {
    render(<HelpDialog onClose={() => {}} />);
    expect(screen.getByText('Add a prompt').tagName).toBe('STRONG');
    show('Data & Backups');
    expect(screen.getByText('quillbin.sqlite').tagName).toBe('CODE');
    expect(screen.getByText('Export').tagName).toBe('STRONG');
  });

  it('tells the order in which Escape closes things as the window closes them', () => {
    const words: Record<Closable, string> = {
      confirm: 'delete confirmation',
      tagConfirm: 'question before a tag change',
      templateFillIn: 'template fill-in',
      versionHistory: 'version history',
      qrShare: 'QR code',
      shareCode: 'share code',
      promptEditor: 'editor',
      folderEditor: 'folder editor',
      templatesManager: 'templates',
      stylePresetsManager: 'style presets',
      statistics: 'statistics',
      help: 'help',
      tagsManager: 'tags',
      bulkTags: 'add or remove tags',
      variationGroup: 'variation group view',
      selectionMode: 'selection mode',
    };
    render(<HelpDialog onClose={() => {}} />);
    show('Keyboard Shortcuts');
    const text = shownText('Keyboard Shortcuts');
    expect(text).toContain('NOpen the new prompt editor');
    expect(text).toContain('/Move focus to the search bar');
    const escape = text.slice(text.indexOf('EscClose'));
    let from = 0;
    for (const target of ESCAPE_ORDER) {
      const at = escape.indexOf(words[target], from);
      expect(at, target).toBeGreaterThanOrEqual(from);
      from = at + words[target].length;
    }
  });

  it.each([
    ['1.1.0', 'Getting Started · v1.1.0'],
    [undefined, 'Getting Started'],
  ])('opens on Getting Started each time, with version %s in the header', (version, line) => {
    const { unmount } = render(<HelpDialog version={version} onClose={() => {}} />);
    show('Keyboard Shortcuts');
    unmount();
    render(<HelpDialog version={version} onClose={() => {}} />);
    expect(screen.getByText(line, { selector: 'p' })).toBeTruthy();
    expect(screen.getByRole('region', { name: 'Getting Started' })).toBeTruthy();
  });

  it('closes by its close icon and its backdrop, not by a click on its panel', () => {
    const onClose = vi.fn();
    render(<HelpDialog onClose={onClose} />);
    const dialog = screen.getByRole('dialog', { name: 'Help & Documentation' });
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    clickBackdrop(dialog);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
