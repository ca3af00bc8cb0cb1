import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { Prompt, StylePreset } from '../../model/records';
import type { PromptDraft } from '../../library/LibraryState';
import { finishPrompt, type WorkingCopy } from '../../library/promptDraft';
import PromptEditor from './PromptEditor';

const readClipboard = vi.hoisted(() => vi.fn());
vi.mock('../../platform/clipboard', () => ({ readClipboard }));

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';
const presets: StylePreset[] = [
  { id: 's1', name: 'Ink', styleText: 'ink wash', notes: 'soft' },
  { id: 's2', name: 'Film', styleText: '35mm film' },
];

function setUp(prompt: PromptDraft = {}) {
  let ids = 0;
  let finishSave: (ran: boolean) => void = () => undefined;
  const controller = {
    finishDraft: (copy: WorkingCopy) =>
      finishPrompt(copy, {
        now: () => Date.parse('2026-03-07T09:41:05.123Z'),
        newId: () => `id${++ids}`,
      }),
    savePrompt: vi.fn(
      (_record: Prompt) =>
        new Promise<boolean>((resolve) => {
          finishSave = resolve;
        }),
    ),
    close: vi.fn(),
    openHistory: vi.fn(),
    // A picture without a node graph: the editor offers no fields from one.
    graphFieldsOf: vi.fn(() => Promise.resolve(undefined)),
    rememberGraphChoice: vi.fn(),
  };
  const view = render(
    <PromptEditor
      prompt={prompt}
      folders={[]}
      stylePresets={presets}
      tagCounts={[]}
      controller={controller}
    />,
  );
  const answer = (ran: boolean) => act(() => finishSave(ran));
  return { controller, answer, view };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string, text: string) =>
  fireEvent.change(field(name), { target: { value: text } });

beforeEach(() => {
  readClipboard.mockReset();
  vi.restoreAllMocks();
});

describe('prompt editor', () => {
  it('saves once however often it is clicked, and a retry keeps the id it was given', async () => {
    const { controller, answer } = setUp();
    expect(screen.getByRole('dialog', { name: 'New Prompt' })).toBeTruthy();
    type('Title', '  Mermaid  ');
    type('Prompt', ' as typed ');
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    fireEvent.click(screen.getByRole('button', { name: 'Saving…' }));
    expect(controller.savePrompt).toHaveBeenCalledTimes(1);
    const first = controller.savePrompt.mock.calls[0]![0];
    expect(first).toMatchObject({ id: 'id1', title: 'Mermaid', promptText: ' as typed ' });

    await answer(false);
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    const retry = controller.savePrompt.mock.calls[1]![0];
    expect(retry.id).toBe('id1');
    expect(retry.createdAt).toBe(first.createdAt);
  });

  it('saves nothing without a title or a prompt text', () => {
    const { controller } = setUp();
    type('Title', '   ');
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    expect(controller.savePrompt).not.toHaveBeenCalled();
  });

  it('says which texts are too long to save, and saves nothing until they fit', () => {
    const { controller } = setUp();
    type('Title', 'Long notes');
    type('Notes (optional)', 'x'.repeat(1024 * 1024 + 1));
    expect(screen.getByRole('alert').textContent).toBe('Too long to save (over 1 MiB): the notes');
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    expect(controller.savePrompt).not.toHaveBeenCalled();

    type('Notes (optional)', 'x'.repeat(1024 * 1024));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Add Prompt' }));
    expect(controller.savePrompt).toHaveBeenCalledTimes(1);
  });

  it('asks before switching type would drop a picture or video settings', () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    setUp({ id: 'p', title: 'Cat', image: PICTURE, platform: 'DALL-E' });
    fireEvent.click(screen.getByRole('button', { name: 'Video' }));
    expect(confirm).toHaveBeenCalledWith('Switch to Video? The image will be removed.');
    expect(screen.getByRole('button', { name: 'Replace image' })).toBeTruthy();

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Video' }));
    expect(screen.getByRole('button', { name: 'Add Start Frame: drop or click' })).toBeTruthy();
    expect(field('Platform').value).toBe('');

    confirm.mockClear();
    fireEvent.click(screen.getByRole('button', { name: 'Image' }));
    expect(confirm).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Video' }));
    fireEvent.click(screen.getByRole('button', { name: 'Zoom In' }));
    confirm.mockReturnValue(false);
    fireEvent.click(screen.getByRole('button', { name: 'Image' }));
    expect(confirm).toHaveBeenCalledWith('Switch to Image? All video settings will be cleared.');
    expect(screen.getByRole('button', { name: 'Zoom In', pressed: true })).toBeTruthy();
  });

  it('keeps a platform the catalogue does not list, and counts against a known limit', () => {
    setUp({ id: 'p', title: 'Cat', platform: 'Imported Engine', promptText: 'x'.repeat(300) });
    expect(field('Platform').value).toBe('Imported Engine');
    expect(screen.getByText('300 chars')).toBeTruthy();
    fireEvent.change(field('Platform'), { target: { value: 'DALL-E' } });
    expect(screen.getByText('300 / 400 chars')).toBeTruthy();
  });

  it('pastes text into a text field without touching the picture', async () => {
    setUp({ id: 'p', title: 'Cat', image: PICTURE });
    readClipboard.mockResolvedValue({
      hasText: true,
      picture: new Blob(['x'], { type: 'image/png' }),
    });
    fireEvent.paste(field('Title'), { clipboardData: { types: [], files: [] } });
    expect(readClipboard).toHaveBeenCalled();
    // Time enough for a picture to be read, had it been taken.
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(screen.getByRole('button', { name: 'Replace image' }).querySelector('img')?.src).toBe(
      PICTURE,
    );
  });

  it('takes a pasted picture when the focus is on a button', async () => {
    setUp({ title: 'Cat' });
    readClipboard.mockResolvedValue({
      hasText: true,
      picture: new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }),
    });
    fireEvent.paste(screen.getByRole('button', { name: 'Image' }), {
      clipboardData: { types: ['text/plain'], files: [] },
    });
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Replace image' }).querySelector('img')?.src).toBe(
        'data:image/png;base64,AQID',
      ),
    );
  });

  it('replaces its working copy when given a restored version', () => {
    const { view, controller } = setUp({ id: 'p', title: 'Now', promptText: 'new' });
    type('Title', 'Unsaved edit');
    view.rerender(
      <PromptEditor
        prompt={{ id: 'p', title: 'Then', promptText: 'old' }}
        folders={[]}
        stylePresets={presets}
        tagCounts={[]}
        controller={controller}
      />,
    );
    expect(field('Title').value).toBe('Then');
    expect(field('Prompt').value).toBe('old');
    expect(screen.getByRole('dialog', { name: 'Edit Prompt' })).toBeTruthy();
  });
});
