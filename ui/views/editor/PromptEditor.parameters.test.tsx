import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { Prompt } from '../../model/records';
import { pngFile, tEXt } from '../../formats/testing/imageFiles';
import type { PromptDraft } from '../../library/LibraryState';
import { finishPrompt, type WorkingCopy } from '../../library/promptDraft';
import PromptEditor from './PromptEditor';

const readClipboard = vi.hoisted(() => vi.fn());
vi.mock('../../platform/clipboard', () => ({ readClipboard }));

const SETTINGS =
  'Steps: 30, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 7, Seed: 1234, ' +
  'Size: 512x768, Model hash: abc123, Model: dreamshaper_8';
const BLOCK = `a red fox in snow, watercolour\nNegative prompt: blurry, lowres\n${SETTINGS}`;
const FILL = 'Fill fields from these parameters';

function setUp(prompt: PromptDraft = {}) {
  const controller = {
    finishDraft: vi.fn((copy: WorkingCopy) =>
      finishPrompt(copy, { now: () => 0, newId: () => 'new' }),
    ),
    savePrompt: vi.fn((_record: Prompt) => Promise.resolve(true)),
    close: vi.fn(),
    openHistory: vi.fn(),
    // A picture without a node graph: the editor offers no fields from one.
    graphFieldsOf: vi.fn(() => Promise.resolve(undefined)),
    rememberGraphChoice: vi.fn(),
  };
  render(
    <PromptEditor
      prompt={prompt}
      folders={[]}
      stylePresets={[]}
      tagCounts={[]}
      controller={controller}
    />,
  );
  return controller;
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const values = (...names: string[]) => names.map((name) => field(name).value);
const fillButton = () => screen.queryByRole('button', { name: FILL });

/** A paste into the prompt field as the window does it: the event, then the text put in. */
function pasteIntoPrompt(text: string) {
  const prompt = field('Prompt') as unknown as HTMLTextAreaElement;
  const { value, selectionStart, selectionEnd } = prompt;
  fireEvent.paste(prompt, { clipboardData: { types: ['text/plain'], files: [] } });
  const after = value.slice(0, selectionStart) + text + value.slice(selectionEnd);
  fireEvent.change(prompt, { target: { value: after } });
}

beforeEach(() => {
  readClipboard.mockReset();
  readClipboard.mockResolvedValue({ hasText: true });
});

describe('filling the fields from a pasted parameters block', () => {
  it('offers the fill after the paste, fills on a click, and Undo puts every field back', async () => {
    const controller = setUp({ id: 'p', title: 'Fox', notes: 'my own words' });
    field('Prompt').focus();
    pasteIntoPrompt(BLOCK);

    // The paste happens as usual and nothing is filled before the click.
    expect(values('Prompt', 'Negative Prompt (optional)')).toEqual([BLOCK, '']);
    const bar = screen.getByRole('status');
    expect(within(bar).getByRole('button', { name: FILL })).toBeTruthy();
    expect(document.activeElement).toBe(field('Prompt'));

    fireEvent.click(fillButton()!);
    expect(values('Title', 'Prompt', 'Negative Prompt (optional)', 'Notes (optional)')).toEqual([
      'Fox',
      'a red fox in snow, watercolour',
      'blurry, lowres',
      `my own words\n\n${SETTINGS}`,
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    // An image prompt's working copy holds the seed and model, though the editor shows them
    // only for video prompts.
    expect(controller.finishDraft.mock.calls[0]![0]).toMatchObject({
      seed: 1234,
      modelVersion: 'dreamshaper_8',
    });

    const undo = within(bar).getByRole('button', { name: 'Undo' });
    undo.focus();
    fireEvent.click(undo);
    expect(values('Prompt', 'Negative Prompt (optional)', 'Notes (optional)')).toEqual([
      BLOCK,
      '',
      'my own words',
    ]);
    // The offer is back as it was, on the button that had the focus.
    expect(document.activeElement).toBe(within(bar).getByRole('button', { name: FILL }));
    fireEvent.click(await screen.findByRole('button', { name: 'Save Changes' }));
    expect(controller.finishDraft.mock.calls[1]![0]).toMatchObject({
      seed: null,
      modelVersion: '',
    });
  });

  it("fills a video prompt's seed and model version fields", () => {
    setUp({ type: 'video', seed: 9 });
    pasteIntoPrompt(BLOCK);
    fireEvent.click(fillButton()!);
    expect(values('Seed', 'Model Version')).toEqual(['1234', 'dreamshaper_8']);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(values('Seed', 'Model Version')).toEqual(['9', '']);
  });

  it.each([
    ['typing on', () => fireEvent.change(field('Prompt'), { target: { value: `${BLOCK}!` } })],
    ['pasting other text', () => pasteIntoPrompt(' more')],
  ])('offers nothing more after %s', (_, then) => {
    setUp();
    pasteIntoPrompt(BLOCK);
    expect(fillButton()).toBeTruthy();
    then();
    expect(fillButton()).toBeNull();
    expect(values('Negative Prompt (optional)', 'Notes (optional)')).toEqual(['', '']);
  });

  it('offers nothing for a prompt that merely holds commas and colons', () => {
    setUp();
    pasteIntoPrompt('portrait, style: oil painting\nlighting: soft, mood: calm');
    expect(fillButton()).toBeNull();
  });
});

describe('filling the fields from a picture with generation data', () => {
  // Copied into a buffer of its own, as a Blob takes.
  const png = new Uint8Array(pngFile(tEXt('parameters', BLOCK)));

  it.each([
    [
      'dropped on the drop zone',
      () =>
        fireEvent.drop(screen.getByRole('button', { name: /Drop image here/ }), {
          dataTransfer: { files: [new File([png], 'fox.png', { type: 'image/png' })], items: [] },
        }),
    ],
    [
      'pasted',
      () => {
        readClipboard.mockResolvedValue({
          hasText: false,
          picture: new Blob([png], { type: 'image/png' }),
        });
        fireEvent.paste(screen.getByRole('button', { name: 'Image' }), {
          clipboardData: { types: [], files: [] },
        });
      },
    ],
  ])('offers its parameters when %s, and keeps the title', async (_, add) => {
    setUp({ title: 'My fox', notes: 'seen at dusk' });
    add();
    const offer = await screen.findByRole('button', { name: FILL });
    expect(screen.getByRole('button', { name: 'Replace image' })).toBeTruthy();

    fireEvent.click(offer);
    expect(
      values('Title', 'Platform', 'Prompt', 'Negative Prompt (optional)', 'Notes (optional)'),
    ).toEqual([
      'My fox',
      'Stable Diffusion',
      'a red fox in snow, watercolour',
      'blurry, lowres',
      `seen at dusk\n\n${SETTINGS}`,
    ]);

    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(
      values('Title', 'Platform', 'Prompt', 'Negative Prompt (optional)', 'Notes (optional)'),
    ).toEqual(['My fox', '', '', '', 'seen at dusk']);
    // The picture is the user's addition, not the fill's: it stays.
    expect(screen.getByRole('button', { name: 'Replace image' })).toBeTruthy();
  });

  it('withdraws the offer when the picture is removed or one without data replaces it', async () => {
    setUp();
    const drop = (bytes: Uint8Array) =>
      fireEvent.drop(screen.getByRole('button', { name: /Drop image here|Replace image/ }), {
        dataTransfer: {
          files: [new File([new Uint8Array(bytes)], 'x.png', { type: 'image/png' })],
          items: [],
        },
      });
    drop(png);
    await screen.findByRole('button', { name: FILL });
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(fillButton()).toBeNull();

    drop(png);
    await screen.findByRole('button', { name: FILL });
    drop(pngFile());
    await waitFor(() => expect(fillButton()).toBeNull());
    // Time enough for a late reading to bring the offer back, had it been kept.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(fillButton()).toBeNull();
  });
});
