import { describe, expect, it } from 'vitest';

import { fileChunks, readImportFile, type ImportFileResult } from './importFile';

/** The bytes of the text as a stream, cut into pieces of `size` bytes. */
function streamOf(text: string, size = 1 << 16): ReadableStream<Uint8Array> {
  const bytes = new TextEncoder().encode(text);
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at >= bytes.length) controller.close();
      else controller.enqueue(bytes.slice(at, (at += size)));
    },
  });
}

async function read(text: string, size?: number) {
  const prompts: unknown[] = [];
  const result: ImportFileResult = await readImportFile(streamOf(text, size), (value) => {
    prompts.push(value);
  });
  return { result, prompts };
}

describe('import file', () => {
  it.each([
    ['a backup', { version: 2, prompts: [{ id: 'p' }], folders: [], sortBy: 'rating' }],
    ['a pack', { version: 1, format: 'quillbin-pack', count: 1, prompts: [{ id: 'p' }] }],
    ['an older export', { prompts: [], templates: [{}], stylePresets: [{}] }],
  ])('accepts %s', async (_, file) => {
    const { result, prompts } = await read(JSON.stringify(file, null, 2));
    expect(result).toMatchObject({ ok: true, value: { promptCount: file.prompts.length } });
    expect(prompts).toEqual(file.prompts);
  });

  it('takes the known lists and a known sort order, and ignores everything else', async () => {
    const text = JSON.stringify({
      prompts: [1, 'x'],
      folders: [{ id: 'f' }],
      templates: { id: 't' },
      stylePresets: null,
      sortBy: 'sideways',
      theme: 'dark',
    });
    expect(await read(text)).toEqual({
      result: { ok: true, value: { promptCount: 2, folders: [{ id: 'f' }] } },
      prompts: [1, 'x'],
    });
    expect((await read('{"prompts":[],"sortBy":"oldest"}')).result).toEqual({
      ok: true,
      value: { promptCount: 0, sortBy: 'oldest' },
    });
  });

  it('reads the same whatever the pieces the file arrives in', async () => {
    // Strings holding every character the walk must see through: quotes, backslashes, brackets,
    // commas, and a backslash right before a quote; members of every kind before and after.
    const file = {
      version: 2,
      exportedAt: '2026-01-01T00:00:00.000Z',
      flag: true,
      nothing: null,
      prompts: [
        { id: 'a', text: 'say "hi", [then] {go}\\', image: 'data:image/png;base64,QUJD' },
        'plain',
        -1.5e3,
        [{ nested: ['x', { y: '\\"' }] }],
        { id: 'é ✓ 🐢', notes: '\u0000\n\t' },
      ],
      sortBy: 'alpha',
      count: 12,
    };
    const text = JSON.stringify(file, null, 1);
    for (const size of [1, 2, 3, 5, 7, 64, text.length]) {
      const { result, prompts } = await read(text, size);
      expect(result, `pieces of ${size}`).toEqual({
        ok: true,
        value: { promptCount: 5, sortBy: 'alpha' },
      });
      expect(prompts, `pieces of ${size}`).toEqual(file.prompts);
    }
  });

  it('hands each prompt over with its size, and waits for each', async () => {
    const seen: string[] = [];
    const text = '{"prompts": [ {"id":"a"} , "bc" ]}';
    const result = await readImportFile(streamOf(text, 3), async (value, bytes) => {
      await new Promise((resolve) => setTimeout(resolve, 1));
      seen.push(`${JSON.stringify(value)} ${bytes}`);
    });
    expect(result.ok).toBe(true);
    expect(seen).toEqual(['{"id":"a"} 10', '"bc" 4']);
  });

  it.each([
    ['text that is not JSON', '{"prompts": ['],
    ['a broken element', '{"prompts": [{"id": "a"}, {"id": }]}'],
    ['an unclosed object', '{"prompts": [], "version": 2'],
    ['something after the object', '{"prompts": []} x'],
    ['a missing comma', '{"prompts": [1 2]}'],
    ['a bare list', '[{"id":"p"}]'],
    ['null', 'null'],
    ['an empty file', ''],
    ['an object without prompts', '{"folders":[]}'],
    ['prompts that are not a list', '{"prompts":{"0":{"id":"p"}}}'],
    ['two lists of prompts', '{"prompts":[],"prompts":[{"id":"p"}]}'],
  ])('refuses %s', async (_, text) => {
    const { result } = await read(text, 4);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message).not.toBe('');
  });

  it('reads a file a piece at a time, each only when it is wanted', async () => {
    const file = new Blob(['{"prompts": [1, 2]}']);
    const slices: number[] = [];
    const watched = {
      size: file.size,
      slice: (start?: number, end?: number) => {
        slices.push(start ?? 0);
        return file.slice(start, end);
      },
    };
    const reader = fileChunks(watched, 4).getReader();
    expect(slices).toEqual([]);
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('{"pr');
    expect(slices).toEqual([0]);
    reader.releaseLock();
    const prompts: unknown[] = [];
    const result = await readImportFile(fileChunks(file, 3), (value) => {
      prompts.push(value);
    });
    expect(result.ok && prompts).toEqual([1, 2]);
  });

  it('refuses a stream that fails', async () => {
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        controller.error(new Error('gone'));
      },
    });
    expect(await readImportFile(stream, () => {})).toEqual({ ok: false, message: 'gone' });
  });
});
