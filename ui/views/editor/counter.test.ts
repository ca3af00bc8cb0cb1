import { expect, it } from 'vitest';

import { characterLimit } from '../../model/catalogues';
import { counterText, counterTone } from './counter';

it.each([
  [0, 'DALL-E', '0 / 400 chars', 'normal'],
  [280, 'DALL-E', '280 / 400 chars', 'normal'],
  [281, 'DALL-E', '281 / 400 chars', 'near'],
  [360, 'DALL-E', '360 / 400 chars', 'near'],
  [361, 'DALL-E', '361 / 400 chars', 'over'],
  [450, 'DALL-E', '450 / 400 chars', 'over'],
  [5000, 'Other', '5000 chars', 'normal'],
  [12, '', '12 chars', 'normal'],
  [12, 'Sora', '12 chars', 'normal'],
])('counts %i characters for %j as %j, %s', (length, platform, text, tone) => {
  const limit = characterLimit(platform);
  expect(counterText(length, limit)).toBe(text);
  expect(counterTone(length, limit)).toBe(tone);
});
