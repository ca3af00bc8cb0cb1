import { describe, expect, it } from 'vitest';

import type { GraphChoice } from '../formats/graphFields';
import { choiceFills, formChoice, graphFieldsForm, optionText } from './graphFieldsForm';
import { GRAPH_CANDIDATES } from './testing/graphCandidates';

const NOTHING = { promptText: '', negativePrompt: '', seed: null, modelVersion: '' };
const LISTS = [GRAPH_CANDIDATES.texts, GRAPH_CANDIDATES.seeds, GRAPH_CANDIDATES.models];
const listOf = (key: string) => LISTS.find((list) => list.some((field) => field.key === key))!;
const fieldAt = (key: string) => listOf(key).find((field) => field.key === key)!;

describe('the form the dialog opens on', () => {
  it.each([
    ['an empty prompt', NOTHING, { prompt: '', negativePrompt: '', seed: '', model: '' }],
    [
      'fields the graph holds, spaces around them aside',
      {
        promptText: '  a red fox in snow\nsoft morning light\n',
        negativePrompt: 'lowres, blurry',
        seed: 42,
        modelVersion: 'base.safetensors ',
      },
      { prompt: '6.text', negativePrompt: '7.text', seed: '3.seed', model: '4.ckpt_name' },
    ],
    [
      'two texts joined, which no single node holds',
      { ...NOTHING, promptText: 'masterpiece, best quality\na red fox in snow' },
      { prompt: '', negativePrompt: '', seed: '', model: '' },
    ],
    [
      'one text in both prompt fields',
      { ...NOTHING, promptText: 'film grain', negativePrompt: 'film grain' },
      { prompt: '15.text_l', negativePrompt: '15.text_l', seed: '', model: '' },
    ],
    [
      // The refiner's seed rounds to another number; no seed the record holds is that one.
      'a seed near the one too large to hold',
      { ...NOTHING, seed: Number('18446744073709551615') },
      { prompt: '', negativePrompt: '', seed: '', model: '' },
    ],
  ])('for %s', (_, copy, form) => {
    expect(graphFieldsForm(GRAPH_CANDIDATES, copy)).toEqual(form);
  });
});

describe('what a choice fills', () => {
  it.each<[string, GraphChoice, object]>([
    ['nothing chosen', {}, {}],
    [
      'every field',
      { prompt: '10.text', negativePrompt: '7.text', seed: '3.seed', model: '4.ckpt_name' },
      {
        promptText: 'masterpiece, best quality',
        negativePrompt: 'lowres, blurry',
        seed: 42,
        modelVersion: 'base.safetensors',
      },
    ],
    // As an import following the choice stores it: the seed itself stays in the picture.
    ['a seed too large to hold', { seed: '12.noise_seed' }, { seed: null }],
    ['a key this graph lacks', { prompt: '99.text', model: '3.seed' }, {}],
  ])('for %s', (_, choice, fills) => {
    expect(choiceFills(GRAPH_CANDIDATES, choice)).toStrictEqual(fills);
  });

  it('leaves the fields at None out of the choice', () => {
    expect(
      formChoice({ prompt: '6.text', negativePrompt: '', seed: '', model: '4.ckpt_name' }),
    ).toStrictEqual({ prompt: '6.text', model: '4.ckpt_name' });
  });
});

describe('an option’s text', () => {
  it.each([
    ['6.text', 'Subject (CLIPTextEncode) — a red fox in snow'],
    ['3.seed', 'KSampler — 42'],
    ['15.text_g', 'CLIPTextEncodeSDXL · text_g — wide shot'],
  ])('of %s', (key, text) => {
    expect(optionText(fieldAt(key), listOf(key))).toBe(text);
  });

  it('cuts a long first line', () => {
    const long = { ...fieldAt('6.text'), value: 'x'.repeat(200) };
    expect(optionText(long, [long])).toBe(`Subject (CLIPTextEncode) — ${'x'.repeat(79)}…`);
  });
});
