import { describe, expect, it } from 'vitest';

import { DEFAULT_FOLDERS } from '../model/catalogues';
import type { Prompt, StylePreset, Template } from '../model/records';
import { backupText, buildBackup } from './backup';

const now = () => Date.UTC(2025, 2, 7, 9, 41, 5, 123);
const prompt: Prompt = { id: 'p1', title: 'Fox', image: 'data:image/png;base64,AAAA', extra: 1 };
const template: Template = { id: 't1', name: 'Scene', template: 'A {subject}' };
const preset: StylePreset = { id: 's1', name: 'Ink', styleText: 'ink wash' };

describe('backup', () => {
  it('keeps prompts whole and leaves out only the system folders', () => {
    const folders = [...DEFAULT_FOLDERS, { id: 'mine', name: 'Mine', system: false }];
    const input = { prompts: [prompt], templates: [template], stylePresets: [preset] };
    const backup = buildBackup({ ...input, folders, sortBy: 'alpha' }, now);
    expect(Object.keys(backup)).toEqual([
      'version',
      'exportedAt',
      'prompts',
      'folders',
      'templates',
      'stylePresets',
      'sortBy',
    ]);
    expect(backup.prompts).toEqual([prompt]);
    expect(backup.folders.map((folder) => folder.id)).toEqual([
      'animals',
      'florals',
      'characters',
      'food',
      'nursery',
      'people',
      'transport',
      'celebrations',
      'mine',
    ]);
    expect(backup).toMatchObject({
      version: 2,
      exportedAt: '2025-03-07T09:41:05.123Z',
      templates: [template],
      stylePresets: [preset],
      sortBy: 'alpha',
    });
  });

  it('writes two-space JSON with LF line ends and no final newline', () => {
    const backup = buildBackup(
      { prompts: [{ id: 'p' }], folders: [], templates: [], stylePresets: [], sortBy: 'newest' },
      now,
    );
    expect(backupText(backup)).toBe(
      [
        '{',
        '  "version": 2,',
        '  "exportedAt": "2025-03-07T09:41:05.123Z",',
        '  "prompts": [',
        '    {',
        '      "id": "p"',
        '    }',
        '  ],',
        '  "folders": [],',
        '  "templates": [],',
        '  "stylePresets": [],',
        '  "sortBy": "newest"',
        '}',
      ].join('\n'),
    );
  });
});
