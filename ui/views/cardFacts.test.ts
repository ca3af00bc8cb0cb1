import { describe, expect, it } from 'vitest';

import type { Folder, Prompt } from '../model/records';
import { folderShown, pictureSources, videoChips } from './cardFacts';

const A = 'data:image/png;base64,QQ==';
const B = 'data:image/png;base64,Qg==';

describe('card facts', () => {
  it.each([
    ['an image prompt its image', { image: A, startFrame: B }, [A]],
    ['an image prompt holding only a frame nothing', { startFrame: B }, []],
    ['a video its start frame', { type: 'video', startFrame: A, referenceImage: B }, [A]],
    ['a video its reference without a start', { type: 'video', referenceImage: B }, [B]],
    ['a video with only an end frame nothing', { type: 'video', endFrame: A }, []],
    ['a picture whose file is gone nothing', { image: '/pictures?id=p&kind=image&missing=1' }, []],
    [
      'a video whose start frame is gone its reference',
      { type: 'video', startFrame: '/pictures?id=p&kind=startFrame&missing=1', referenceImage: B },
      [B],
    ],
    ['a video never its image', { type: 'video', image: A }, []],
    [
      'a stored picture its thumbnail, then the original',
      { image: '/pictures?id=p&kind=image&v=1' },
      [
        'app://localhost/pictures?id=p&kind=image&v=1&size=thumb',
        'app://localhost/pictures?id=p&kind=image&v=1',
      ],
    ],
  ])('shows for %s', (_, fields, sources) => {
    expect(pictureSources({ id: 'p', ...fields })).toEqual(sources);
  });

  it('shows a user folder that exists, never a system one', () => {
    const folders: Folder[] = [
      { id: 'all', name: 'All Prompts', system: true },
      { id: 'f', name: 'Food' },
    ];
    const prompt = (folder?: string): Prompt => ({ id: 'p', folder });
    expect(folderShown(prompt('f'), folders)?.name).toBe('Food');
    expect(folderShown(prompt('all'), folders)).toBeUndefined();
    expect(folderShown(prompt('gone'), folders)).toBeUndefined();
    expect(folderShown(prompt(''), folders)).toBeUndefined();
  });

  it.each([
    [
      'every setting',
      {
        duration: 5,
        aspectRatio: '16:9',
        motionIntensity: 'Slow',
        cameraMotion: ['Pan Left', 'Static', 'Zoom In'],
      },
      ['5s', '16:9', 'slow', 'Pan Left +2'],
    ],
    [
      'a zero duration and one motion',
      { duration: 0, cameraMotion: ['Zoom In'] },
      ['0s', 'Zoom In'],
    ],
    ['nothing set', { duration: null, aspectRatio: '', cameraMotion: [] }, []],
  ])('lists the chips of a video with %s', (_, fields, chips) => {
    expect(videoChips({ id: 'v', type: 'video', ...fields })).toEqual(chips);
  });

  it('gives an image prompt no chips', () => {
    expect(videoChips({ id: 'i', duration: 5 })).toEqual([]);
  });
});
