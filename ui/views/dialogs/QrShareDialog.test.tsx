import { act, fireEvent, render, screen } from '@testing-library/react';
import { decode } from 'fast-png';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { Prompt } from '../../model/records';
import { decodeShareCode } from '../../formats/shareCode';
import QrShareDialog from './QrShareDialog';

const PROMPT: Prompt = {
  id: 'p1',
  title: 'Sunset, blue',
  promptText: 'a blue sunset over the sea',
  image: 'data:image/png;base64,AAAA',
};

/** About 3000 characters of text that compresses poorly: its code is too long for a QR code. */
function noise(length: number): string {
  let state = 12345;
  return Array.from({ length }, () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return String.fromCharCode(33 + ((state >> 8) % 90));
  }).join('');
}

function renderDialog(prompt: Prompt, copied = true) {
  const copyCode = vi.fn(async (_: string) => copied);
  const saveFile = vi.fn(async (_: { name: string; type: string; bytes: Uint8Array }) => true);
  const onCopyShareCode = vi.fn();
  render(
    <QrShareDialog
      prompt={prompt}
      onClose={() => {}}
      copyCode={copyCode}
      saveFile={saveFile}
      onCopyShareCode={onCopyShareCode}
    />,
  );
  const copyButton = () => screen.getByRole('button', { name: /Copy Share Code|Copied!/ });
  const copyLabel = () => copyButton().textContent?.trim();
  return { copyCode, saveFile, onCopyShareCode, copyButton, copyLabel };
}

afterEach(() => vi.useRealTimers());

describe('the QR share dialog', () => {
  it('shows the QR code of the prompt and saves it as a PNG named after the title', async () => {
    const { saveFile, copyCode, copyButton } = renderDialog(PROMPT);
    expect(screen.getByRole('dialog', { name: 'Share via QR Code' }).textContent).toContain(
      'Sunset, blue',
    );
    // Nothing to copy while the code is being made.
    expect(screen.getByRole('status', { name: 'Making the QR code' })).toBeTruthy();
    expect(copyButton().getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(copyButton());
    expect(copyCode).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Save PNG' })).toBeNull();

    const image = (await screen.findByRole('img', { name: 'QR code' })) as HTMLImageElement;
    expect(copyButton().getAttribute('aria-disabled')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: 'Save PNG' }));
    expect(saveFile).toHaveBeenCalledTimes(1);
    const file = saveFile.mock.calls[0]![0];
    expect(file.name).toBe('Sunset--blue-qr.png');
    expect(file.type).toBe('image/png');
    const png = decode(file.bytes);
    expect([png.width, png.height]).toEqual([280, 280]);
    expect(image.src).toBe(`data:image/png;base64,${Buffer.from(file.bytes).toString('base64')}`);
  });

  it('copies the share code of the prompt and reads "Copied!" for two seconds', async () => {
    const { copyCode, onCopyShareCode, copyButton, copyLabel } = renderDialog(PROMPT);
    await screen.findByRole('img', { name: 'QR code' });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await act(async () => fireEvent.click(copyButton()));
    const { image: _picture, ...withoutPicture } = PROMPT;
    expect(await decodeShareCode(copyCode.mock.calls[0]![0])).toEqual({
      ok: true,
      prompts: [withoutPicture],
    });
    expect(copyLabel()).toBe('Copied!');
    act(() => {
      vi.advanceTimersByTime(1999);
    });
    expect(copyLabel()).toBe('Copied!');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(copyLabel()).toBe('Copy Share Code');
    expect(onCopyShareCode).not.toHaveBeenCalled();
  });

  it('hands the code on when the clipboard refuses it', async () => {
    const { copyCode, onCopyShareCode, copyButton, copyLabel } = renderDialog(PROMPT, false);
    await screen.findByRole('img', { name: 'QR code' });
    await act(async () => fireEvent.click(copyButton()));
    expect(onCopyShareCode).toHaveBeenCalledWith(copyCode.mock.calls[0]![0]);
    expect(copyLabel()).toBe('Copy Share Code');
  });

  it('offers the code alone when the prompt is too long for a QR code', async () => {
    const prompt = { id: 'long', title: '', promptText: noise(3000) };
    const { copyCode, copyButton } = renderDialog(prompt);
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'Prompt is too long for a QR code. Use Copy Share Code instead.',
    );
    expect(screen.getByRole('dialog').textContent).toContain('Untitled');
    expect(screen.queryByRole('img', { name: 'QR code' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save PNG' })).toBeNull();
    expect(copyButton().getAttribute('aria-disabled')).toBe('false');
    await act(async () => fireEvent.click(copyButton()));
    expect(await decodeShareCode(copyCode.mock.calls[0]![0])).toEqual({
      ok: true,
      prompts: [prompt],
    });
  });
});
