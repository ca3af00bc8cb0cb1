import { describe, expect, it } from 'vitest';

import { isVideo, newId, promptMetadata, tagList, timestamp, type Prompt } from './records';

describe('records', () => {
  it('makes ids from base-36 milliseconds and up to six random base-36 digits', () => {
    const now = () => 1_733_000_000_000;
    expect(newId(now, () => 0.5)).toBe('m44nge0w' + 'i');
    expect(newId(now, () => 0.123456789)).toBe('m44nge0w' + (0.123456789).toString(36).slice(2, 8));
    expect(newId(now, () => 0)).toBe('m44nge0w');
    for (let i = 0; i < 50; i++) expect(newId()).toMatch(/^[0-9a-z]{8}[0-9a-z]{0,6}$/);
  });

  it('writes timestamps as 24-character UTC text that sorts in time order', () => {
    expect(timestamp(() => Date.UTC(2025, 2, 7, 9, 41, 5, 123))).toBe('2025-03-07T09:41:05.123Z');
    expect(timestamp()).toHaveLength(24);
  });

  it('reads tags, types and metadata as every layer expects', () => {
    expect(tagList({ tags: ' dusk, Sea ,, sea,  ' })).toEqual(['dusk', 'Sea', 'sea']);
    expect(tagList({})).toEqual([]);
    expect([
      isVideo({ type: 'video' }),
      isVideo({ type: 'image' }),
      isVideo({}),
      isVideo({ type: 'Video' }),
    ]).toEqual([true, false, false, false]);
    const prompt: Prompt = {
      id: 'p',
      title: 'T',
      image: 'data:x',
      startFrame: null,
      extra: { kept: true },
    };
    expect(promptMetadata(prompt)).toEqual({ id: 'p', title: 'T', extra: { kept: true } });
    expect(prompt.image).toBe('data:x');
  });
});
