import { describe, expect, it } from 'vitest';

import { readImportFile } from './importFile';

describe('import file', () => {
  it.each([
    ['a backup', { version: 2, prompts: [{ id: 'p' }], folders: [], sortBy: 'rating' }],
    ['a pack', { version: 1, format: 'quillbin-pack', count: 1, prompts: [{ id: 'p' }] }],
    ['an older export', { prompts: [], templates: [{}], stylePresets: [{}] }],
  ])('accepts %s', (_, file) => {
    const value = { prompts: file.prompts };
    expect(readImportFile(JSON.stringify(file))).toMatchObject({ ok: true, value });
  });

  it('takes the known lists and a known sort order, and ignores everything else', () => {
    const text = JSON.stringify({
      prompts: [1, 'x'],
      folders: [{ id: 'f' }],
      templates: { id: 't' },
      stylePresets: null,
      sortBy: 'sideways',
      theme: 'dark',
    });
    expect(readImportFile(text)).toEqual({
      ok: true,
      value: { prompts: [1, 'x'], folders: [{ id: 'f' }] },
    });
    expect(readImportFile('{"prompts":[],"sortBy":"oldest"}')).toEqual({
      ok: true,
      value: { prompts: [], sortBy: 'oldest' },
    });
  });

  it.each([
    ['text that is not JSON', '{"prompts": ['],
    ['a bare list', '[{"id":"p"}]'],
    ['null', 'null'],
    ['an object without prompts', '{"folders":[]}'],
    ['prompts that are not a list', '{"prompts":{"0":{"id":"p"}}}'],
  ])('refuses %s', (_, text) => {
    const result = readImportFile(text);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message).not.toBe('');
  });
});
