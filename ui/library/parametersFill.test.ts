import { describe, expect, it } from 'vitest';

import {
  fieldsFromParameters,
  fillFields,
  pastedInto,
  undoFill,
  wholeParametersBlock,
  type ParameterFields,
  type PastedText,
} from './parametersFill';
import { workingCopy, type WorkingCopy } from './promptDraft';

const SETTINGS =
  'Steps: 30, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 7, Seed: 1234, ' +
  'Size: 512x768, Model hash: abc123, Model: dreamshaper_8';
const BLOCK = `a red fox in snow, watercolour\nNegative prompt: blurry, lowres\n${SETTINGS}`;

describe('wholeParametersBlock', () => {
  it.each<[string, string, { prompt: string; negativePrompt: string } | null]>([
    [
      'prompt, negative prompt and settings',
      BLOCK,
      { prompt: 'a red fox in snow, watercolour', negativePrompt: 'blurry, lowres' },
    ],
    [
      'prompt over lines, no negative, Windows line ends',
      `a fox,\r\nin snow\r\n${SETTINGS}\r\n`,
      { prompt: 'a fox,\nin snow', negativePrompt: '' },
    ],
    [
      'steps and a seed alone',
      'a fox\nSteps: 20, Seed: 7',
      { prompt: 'a fox', negativePrompt: '' },
    ],
    [
      'several settings without a seed',
      'a fox\nSteps: 20, Sampler: Euler a, CFG scale: 7',
      { prompt: 'a fox', negativePrompt: '' },
    ],
    ['only two settings and no seed', 'a fox\nSteps: 20, Sampler: Euler a', null],
    ['a prompt with commas and colons', 'portrait, style: oil, lighting: soft, mood: calm', null],
    ['prose that names steps and a seed', 'stairs\nSteps: worn, Seed: poppy, Sampler: none', null],
    ['settings not led by the steps', 'a fox\nSeed: 7, Steps: 20, Sampler: Euler a', null],
    ['settings on the prompt line', 'a fox, Steps: 20, Seed: 7, Sampler: Euler a', null],
    ['a settings line without a prompt', `Negative prompt: blurry\n${SETTINGS}`, null],
    ['text after the settings line', `a fox\n${SETTINGS}\nmy own remarks`, null],
    ['a negative prompt without settings', 'a fox\nNegative prompt: blurry', null],
    ['nothing', '', null],
  ])('%s', (_, text, expected) => {
    const block = wholeParametersBlock(text);
    if (expected === null) expect(block).toBeNull();
    else expect(block).toMatchObject(expected);
  });
});

describe('pastedInto', () => {
  it.each<[string, [string, number, number, string], PastedText | null]>([
    ['into an empty field', ['', 0, 0, 'abc'], { text: 'abc', at: 0 }],
    ['between texts', ['ab|yz', 2, 2, 'abXXX|yz'], { text: 'XXX', at: 2 }],
    ['over a selection', ['a-old-z', 1, 6, 'a+new+z'], { text: '+new+', at: 1 }],
    ['over the same text', ['aXa', 1, 2, 'aXa'], { text: 'X', at: 1 }],
    ['of nothing over a selection', ['abc', 0, 3, ''], { text: '', at: 0 }],
    ['a field changed otherwise', ['abc', 3, 3, 'xbcdef'], null],
    ['a field that lost its end', ['abc', 1, 1, 'a'], null],
  ])('finds the text pasted %s', (_, [before, start, end, after], expected) => {
    expect(pastedInto(before, start, end, after)).toEqual(expected);
  });
});

describe('fieldsFromParameters', () => {
  it('takes the prompts, the seed, the model and the settings line, and no platform', () => {
    expect(fieldsFromParameters(wholeParametersBlock(BLOCK)!)).toEqual({
      promptText: 'a red fox in snow, watercolour',
      negativePrompt: 'blurry, lowres',
      seed: 1234,
      modelVersion: 'dreamshaper_8',
      notes: SETTINGS,
      platform: '',
    });
  });

  it.each([
    ['a seed larger than a double keeps exactly', 'Seed: 18446744073709551615', null],
    ['a seed that is not a number', 'Seed: random', null],
    ['a negative seed', 'Seed: -1', -1],
  ])('reads %s', (_, setting, seed) => {
    const block = wholeParametersBlock(`a fox\nSteps: 20, ${setting}`)!;
    expect(fieldsFromParameters(block).seed).toBe(seed);
  });
});

describe('fillFields and undoFill', () => {
  const pasted = fieldsFromParameters(wholeParametersBlock(BLOCK)!);
  const picture: ParameterFields = { ...pasted, platform: 'Stable Diffusion' };
  const copyOf = (fields: Partial<WorkingCopy>) => Object.freeze(workingCopy(fields));

  /** What a fill of the block writes into a copy that holds none of it. */
  const PLAIN: Partial<WorkingCopy> = {
    promptText: 'a red fox in snow, watercolour',
    negativePrompt: 'blurry, lowres',
    seed: 1234,
    modelVersion: 'dreamshaper_8',
    notes: SETTINGS,
  };
  // `differs` is where the filled copy differs from the copy with PLAIN written over it.
  const cases: {
    name: string;
    copy: Partial<WorkingCopy>;
    fields: ParameterFields;
    at?: PastedText;
    differs: Partial<WorkingCopy>;
  }[] = [
    {
      name: 'a block pasted into an empty prompt',
      copy: { promptText: BLOCK },
      fields: pasted,
      at: { text: BLOCK, at: 0 },
      differs: {},
    },
    {
      name: 'a block pasted after text: only the block is replaced',
      copy: { promptText: `my fox: ${BLOCK} (kept)` },
      fields: pasted,
      at: { text: BLOCK, at: 8 },
      differs: { promptText: 'my fox: a red fox in snow, watercolour (kept)' },
    },
    {
      name: 'a block no longer where it was pasted: the prompt part alone',
      copy: { promptText: `changed: ${BLOCK}` },
      fields: pasted,
      at: { text: BLOCK, at: 0 },
      differs: {},
    },
    {
      name: 'notes that hold something: the settings after a blank line',
      copy: { notes: 'my own words\n' },
      fields: pasted,
      differs: { notes: `my own words\n\n${SETTINGS}` },
    },
    {
      name: 'notes of blanks only: replaced',
      copy: { notes: ' \n' },
      fields: pasted,
      differs: {},
    },
    {
      name: 'notes that already hold the settings: no second copy',
      copy: { notes: `mine\n\n${SETTINGS}` },
      fields: pasted,
      differs: { notes: `mine\n\n${SETTINGS}` },
    },
    {
      name: 'a source without seed, model or negative: seed and model kept, negative cleared',
      copy: { type: 'video', seed: 5, modelVersion: 'Gen-3', negativePrompt: 'old' },
      fields: { ...pasted, seed: null, modelVersion: '', negativePrompt: '' },
      differs: { seed: 5, modelVersion: 'Gen-3', negativePrompt: '' },
    },
    {
      name: 'a source with settings only: the prompts kept',
      copy: { promptText: 'mine', negativePrompt: 'also mine' },
      fields: { ...picture, promptText: '', negativePrompt: '' },
      differs: { promptText: 'mine', negativePrompt: 'also mine', platform: 'Stable Diffusion' },
    },
    {
      name: "a picture's platform into a copy without one",
      copy: {},
      fields: picture,
      differs: { platform: 'Stable Diffusion' },
    },
    {
      name: 'a platform already chosen is kept',
      copy: { platform: 'Midjourney' },
      fields: picture,
      differs: {},
    },
    {
      name: "a platform not of the copy's type is not set",
      copy: { type: 'video' },
      fields: picture,
      differs: {},
    },
  ];

  it.each(cases)('fills $name, and Undo puts it back', ({ copy, fields, at, differs }) => {
    const before = copyOf({ title: 'Kept', folder: 'f', ...copy });
    const result = fillFields(before, fields, at);
    expect(result.copy).toEqual({ ...before, ...PLAIN, ...differs });
    expect(undoFill(result.copy, result.undo)).toEqual(before);
  });

  it('undoes only what it filled, keeping later changes to other fields', () => {
    const before = copyOf({ promptText: BLOCK, notes: 'mine', rating: 2 });
    const { copy, undo } = fillFields(before, pasted, { text: BLOCK, at: 0 });
    const later = { ...copy, rating: 5, tags: 'fox' };
    expect(undoFill(later, undo)).toEqual({ ...before, rating: 5, tags: 'fox' });
  });

  it('has nothing to undo when the fields already hold what it would write', () => {
    const once = fillFields(copyOf({}), picture).copy;
    expect(fillFields(once, picture)).toEqual({ copy: once, undo: {} });
  });
});
