import { describe, expect, it } from 'vitest';

import {
  applyStyle,
  canSave,
  finishPrompt,
  hasVideoData,
  isEditing,
  switchType,
  tooLongMessage,
  workingCopy,
  type WorkingCopy,
} from './promptDraft';
import { MAX_TEXT_BYTES } from './storable';

const NOW = Date.parse('2026-03-07T09:41:05.123Z');
const STAMP = '2026-03-07T09:41:05.123Z';
const clock = { now: () => NOW, newId: () => 'fresh' };
const PICTURE = 'data:image/png;base64,AAAA';

describe('working copy', () => {
  it('fills every field the editor shows and passes the others through', () => {
    const copy = workingCopy({
      id: 'p',
      title: null,
      type: 'movie',
      pinned: true,
      variationGroup: 'g',
      extra: 1,
    });
    expect(copy).toMatchObject({
      id: 'p',
      title: '',
      promptText: '',
      type: 'image',
      cameraMotion: [],
      rating: 0,
      seed: null,
      pinned: true,
      variationGroup: 'g',
      extra: 1,
    });
    expect(workingCopy(null).type).toBe('image');
    expect(workingCopy({ type: 'video', cameraMotion: ['Static'] })).toMatchObject({
      type: 'video',
      cameraMotion: ['Static'],
    });
  });

  it('takes a stored picture whose file is gone as no picture, and keeps the others', () => {
    const stored = '/pictures?id=p&kind=endFrame&v=1';
    expect(
      workingCopy({
        id: 'p',
        type: 'video',
        startFrame: '/pictures?id=p&kind=startFrame&missing=1',
        endFrame: stored,
        referenceImage: PICTURE,
      }),
    ).toMatchObject({ startFrame: null, endFrame: stored, referenceImage: PICTURE });
  });

  it('edits a prompt with an id and makes a new one without', () => {
    expect(isEditing({ id: 'p' })).toBe(true);
    expect(isEditing({ id: null, title: 'Variation' })).toBe(false);
    expect(isEditing({})).toBe(false);
    expect(isEditing(null)).toBe(false);
  });
});

describe('type switch', () => {
  const video = (fields: Partial<WorkingCopy>) =>
    workingCopy({ type: 'video', platform: 'Sora', ...fields });

  it.each([
    ['nothing set', {}, false],
    ['only a seed of 0', { seed: 0 }, false],
    ['a seed', { seed: 7 }, true],
    ['a duration', { duration: 5 }, true],
    ['a camera motion', { cameraMotion: ['Static'] }, true],
    ['a model version', { modelVersion: 'Gen-3' }, true],
    ['an end frame', { endFrame: PICTURE }, true],
  ])('asks before dropping video data when there is %s', (_, fields, asks) => {
    expect(hasVideoData(video(fields))).toBe(asks);
  });

  it('clears the other type and the platform', () => {
    const toImage = switchType(
      video({ seed: 7, startFrame: PICTURE, cameraMotion: ['Static'] }),
      'image',
    );
    expect(toImage).toMatchObject({
      type: 'image',
      platform: '',
      seed: null,
      startFrame: null,
      cameraMotion: [],
    });
    const toVideo = switchType(workingCopy({ image: PICTURE, platform: 'DALL-E' }), 'video');
    expect(toVideo).toMatchObject({ type: 'video', image: null, platform: '' });
    const same = workingCopy({});
    expect(switchType(same, 'image')).toBe(same);
  });
});

describe('finishing the record', () => {
  it.each([
    [
      'a new prompt: id, times and a trimmed title',
      { title: '  Mermaid  ', promptText: ' as typed ' },
      {
        id: 'fresh',
        createdAt: STAMP,
        updatedAt: STAMP,
        title: 'Mermaid',
        promptText: ' as typed ',
      },
    ],
    ['an empty title', { title: '   ', promptText: 'text' }, { title: 'Untitled' }],
    [
      'tags ending in the separator a taken tag leaves',
      { title: 'T', tags: ' cat,  Portra 400, ' },
      { tags: ' cat,  Portra 400' },
    ],
    [
      'a stored prompt: its id and creation time stay',
      { id: 'p', createdAt: '2025-01-01T00:00:00.000Z', updatedAt: 'old', title: 'T' },
      { id: 'p', createdAt: '2025-01-01T00:00:00.000Z', updatedAt: STAMP },
    ],
    [
      'a variation: new id and times, its group kept',
      { id: null, createdAt: null, variationGroup: 'g', title: 'T (Variation)' },
      { id: 'fresh', createdAt: STAMP, variationGroup: 'g' },
    ],
  ])('%s', (_, fields, expected) => {
    expect(finishPrompt(workingCopy(fields), clock)).toMatchObject(expected);
  });

  it("drops the other type's fields, as imported data may hold both", () => {
    const mixed = {
      image: PICTURE,
      startFrame: PICTURE,
      seed: 3,
      cameraMotion: ['Static'],
      modelVersion: 'v',
    };
    const image = finishPrompt(workingCopy({ ...mixed, type: 'image', title: 'T' }), clock);
    expect(image).toMatchObject({
      image: PICTURE,
      startFrame: null,
      endFrame: null,
      referenceImage: null,
      duration: null,
      aspectRatio: null,
      motionIntensity: null,
      fps: null,
      seed: null,
      cameraMotion: [],
      modelVersion: '',
    });
    const video = finishPrompt(workingCopy({ ...mixed, type: 'video', title: 'T' }), clock);
    expect(video).toMatchObject({
      type: 'video',
      image: null,
      startFrame: PICTURE,
      seed: 3,
      cameraMotion: ['Static'],
    });
  });

  it.each([
    ['an empty text', '', 'watercolor', 'watercolor'],
    ['blanks only', '   ', 'watercolor', 'watercolor'],
    ['a text ending in blanks', 'a fox  \n', 'watercolor', 'a fox, watercolor'],
    ['a text already styled', 'a fox, ink', 'watercolor', 'a fox, ink, watercolor'],
  ])('applies a style to %s', (_, text, style, result) => {
    expect(applyStyle(text, style)).toBe(result);
  });

  it.each([
    ['every text fits', {}, undefined],
    ['a long title', { title: 'x'.repeat(MAX_TEXT_BYTES + 1) }, 'the title'],
    [
      'long tags and notes',
      { tags: 'x'.repeat(MAX_TEXT_BYTES + 1), notes: 'é'.repeat(MAX_TEXT_BYTES) },
      'the tags and the notes',
    ],
  ])('says when %s', (_, fields, named) => {
    const message = tooLongMessage(workingCopy({ title: 'T', ...fields }));
    expect(message).toBe(named && `Too long to save (over 1 MiB): ${named}`);
  });

  it('needs a title or a prompt text', () => {
    expect(canSave({ title: '  ', promptText: '\n' })).toBe(false);
    expect(canSave({ title: '', promptText: 'x' })).toBe(true);
    expect(canSave({ title: 'x', promptText: '' })).toBe(true);
  });
});
