import { describe, expect, it } from 'vitest';

import type { Folder, JsonObject, Prompt } from '../model/records';
import { buildCsv } from './csv';

const COMMON = 'title,prompt,negative_prompt,tags,folder,platform,rating,notes';
const VIDEO = 'duration,aspect_ratio,motion_intensity,fps,seed,model_version,camera_motion';
const folders: Folder[] = [{ id: 'animals', name: 'Animals' }];

const image: Prompt = {
  id: 'i',
  title: 'Fox',
  promptText: 'a red fox',
  negativePrompt: 'blur',
  tags: 'fox, red',
  folder: 'animals',
  platform: 'Midjourney',
  rating: 4,
  notes: 'n',
  image: 'data:x',
};
const video: Prompt = {
  id: 'v',
  type: 'video',
  title: 'Waves',
  duration: 5,
  aspectRatio: '16:9',
  motionIntensity: 'slow',
  fps: 24,
  seed: 42,
  modelVersion: 'v2',
  cameraMotion: ['Pan Left', 'Zoom In'],
};

/** Reads CSV back the way spreadsheet programs do, to check what the cells hold. */
function rows(text: string): string[][] {
  const out: string[][] = [['']];
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const char = text[i] ?? '';
    const row = out[out.length - 1] ?? [];
    if (quoted && char === '"' && text[i + 1] === '"') i++;
    else if (char === '"') {
      quoted = !quoted;
      continue;
    } else if (!quoted && char === ',') {
      row.push('');
      continue;
    } else if (!quoted && char === '\n') {
      out.push(['']);
      continue;
    }
    row[row.length - 1] += char;
  }
  return out;
}

describe('CSV export', () => {
  it.each([
    ['nothing', [], 'images', COMMON],
    ['images', [image, { id: 'x', type: 'Video' }], 'images', COMMON],
    ['videos', [video], 'videos', `${COMMON},${VIDEO}`],
    ['both', [image, video], 'prompts', `type,${COMMON},${VIDEO}`],
  ])('chooses the columns for %s', (_, prompts, kind, header) => {
    const csv = buildCsv(prompts, folders);
    expect(csv.kind).toBe(kind);
    const lines = csv.text.split('\n');
    expect(lines[0]).toBe(header);
    expect(lines).toHaveLength(prompts.length + 1);
    expect(csv.text.endsWith('\n')).toBe(false);
  });

  it('fills the cells of mixed lines, leaving video settings empty on images', () => {
    expect(rows(buildCsv([image, video], folders).text).slice(1)).toEqual([
      ['image', 'Fox', 'a red fox', 'blur', 'fox, red', 'Animals', 'Midjourney', '4', 'n'].concat(
        Array(7).fill(''),
      ),
      ['video', 'Waves', '', '', '', '', '', '', ''].concat([
        '5',
        '16:9',
        'slow',
        '24',
        '42',
        'v2',
        'Pan Left; Zoom In',
      ]),
    ]);
  });

  it.each([
    ['plain', 'plain'],
    ['a, b', '"a, b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['carriage\rreturn', 'carriage\rreturn'],
    ['', ''],
  ])('escapes %j as %j', (notes, cell) => {
    const { text } = buildCsv([{ id: 'p', notes }], []);
    expect(text.slice(COMMON.length + 1)).toBe(`,,,,,,,${cell}`);
    expect(rows(text)[1]?.[7]).toBe(notes);
  });

  it.each<[string, JsonObject, string, string]>([
    ['a zero rating', { rating: 0 }, 'rating', '0'],
    ['a missing rating', { rating: undefined }, 'rating', ''],
    ['a fractional rating', { rating: 4.5 }, 'rating', '4.5'],
    ['a long seed', { seed: 2 ** 53 - 1 }, 'seed', '9007199254740991'],
    ['a null duration', { duration: null }, 'duration', ''],
    ['no camera motion', { cameraMotion: undefined }, 'camera_motion', ''],
    ['an empty camera motion list', { cameraMotion: [] }, 'camera_motion', ''],
    ['no folder', { folder: undefined }, 'folder', ''],
    ['a deleted folder', { folder: 'gone' }, 'folder', ''],
    ['a boolean', { notes: true }, 'notes', 'true'],
    ['a list', { platform: ['a', null, 2] }, 'platform', 'a,,2'],
    ['an object', { title: { en: 'x' } }, 'title', '{"en":"x"}'],
    ['camera motion as text', { cameraMotion: 'Static' }, 'camera_motion', 'Static'],
  ])('writes %s', (_, fields, column, cell) => {
    // Records from imports can hold any JSON in any field.
    const prompt = { ...video, folder: 'animals', ...fields } as Prompt;
    const [header = [], line] = rows(buildCsv([prompt], folders).text);
    expect(line).toHaveLength(header.length);
    expect(line?.[header.indexOf(column)]).toBe(cell);
  });
});
