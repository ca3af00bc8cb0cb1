import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import { buildPack } from './pack';

describe('prompt pack', () => {
  it('counts the prompts and keeps them in order without their pictures', () => {
    const prompts: Prompt[] = [
      { id: 'b', title: 'Boat', type: 'video', startFrame: 'data:s', endFrame: null, seed: 7 },
      { id: 'a', image: 'data:i', referenceImage: 'data:r', custom: { kept: [1, 2] } },
    ];
    const text = buildPack(prompts, () => Date.UTC(2025, 0, 2, 3, 4, 5, 6));
    expect(text.startsWith('{\n  "version": 1,\n  "format": "quillbin-pack",\n')).toBe(true);
    expect(text.endsWith('\n}')).toBe(true);
    expect(JSON.parse(text)).toEqual({
      version: 1,
      format: 'quillbin-pack',
      exportedAt: '2025-01-02T03:04:05.006Z',
      count: 2,
      prompts: [
        { id: 'b', title: 'Boat', type: 'video', seed: 7 },
        { id: 'a', custom: { kept: [1, 2] } },
      ],
    });
    expect(prompts[1]?.image).toBe('data:i');
    expect(JSON.parse(buildPack([])).count).toBe(0);
  });
});
