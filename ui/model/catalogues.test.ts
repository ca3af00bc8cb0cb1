import { describe, expect, it } from 'vitest';

import {
  DEFAULT_FOLDERS,
  DURATIONS,
  FOLDER_COLORS,
  FRAME_RATES,
  NEW_FOLDER_COLOR,
  characterLimit,
} from './catalogues';

describe('catalogues', () => {
  it('starts a library with the two system folders and eight user folders', () => {
    expect(DEFAULT_FOLDERS.map((folder) => folder.id)).toEqual([
      'all',
      'favorites',
      'animals',
      'florals',
      'characters',
      'food',
      'nursery',
      'people',
      'transport',
      'celebrations',
    ]);
    expect(
      DEFAULT_FOLDERS.filter((folder) => folder.system === true).map((folder) => folder.name),
    ).toEqual(['All Prompts', 'Favorites']);
    // User folders carry no `system` member at all, and system folders no colour.
    expect(
      DEFAULT_FOLDERS.slice(2).every(
        (folder) => !('system' in folder) && /^#[0-9a-f]{6}$/.test(folder.color ?? ''),
      ),
    ).toBe(true);
    expect(DEFAULT_FOLDERS.slice(0, 2).every((folder) => !('color' in folder))).toBe(true);
  });

  it('gives limits only for the seven limited platforms', () => {
    expect(characterLimit('DALL-E')).toBe(400);
    expect(characterLimit('Midjourney')).toBe(6000);
    for (const platform of ['Other', 'Nano Banana', 'Runway', '', undefined, 'toString']) {
      expect(characterLimit(platform)).toBeUndefined();
    }
  });

  it('offers exactly the listed video settings and colours', () => {
    expect(DURATIONS).not.toContain(7);
    expect(DURATIONS).not.toContain(12);
    expect(FRAME_RATES).not.toContain(25);
    expect(FOLDER_COLORS).toHaveLength(10);
    expect(FOLDER_COLORS).toContain(NEW_FOLDER_COLOR);
  });
});
