import { describe, expect, it } from 'vitest';

import {
  chosenFields,
  graphCandidates,
  graphFingerprint,
  MAX_REMEMBERED_GRAPHS,
  rememberChoice,
  restoreGraphChoices,
} from './graphFields';
import { parseJsonText } from './jsonText';

const node = (class_type: string, inputs: Record<string, unknown>, title?: string) => ({
  class_type,
  inputs,
  ...(title === undefined ? {} : { _meta: { title } }),
});

/** A workflow whose prompt comes from a custom node: the prompt text, a style, a seed. */
function workflow(prompt: string, seed: number) {
  return {
    '4': node('CheckpointLoaderSimple', { ckpt_name: 'base.safetensors' }),
    '12': node('Prompt Styler', { text_positive: prompt, style: 'cinematic' }, 'My prompt'),
    '6': node('CLIPTextEncode', { text: ['12', 0], clip: ['4', 1] }),
    '7': node('CLIPTextEncode', { text: 'blurry, lowres', clip: ['4', 1] }, 'Negative'),
    '3': node('KSampler', {
      seed,
      steps: 20,
      cfg: 7,
      sampler_name: 'euler',
      scheduler: 'normal',
      model: ['4', 0],
      positive: ['6', 0],
      negative: ['7', 0],
      latent_image: ['5', 0],
    }),
    '5': node('EmptyLatentImage', { width: 512, height: 512 }),
  };
}

const json = (value: unknown) => parseJsonText(JSON.stringify(value))!;

describe('graphFingerprint', () => {
  it('is the same for graphs of one shape whatever their values, and differs with the shape', () => {
    const base = graphFingerprint(workflow('a fox', 1));
    expect(graphFingerprint(workflow('a castle at night', 99))).toBe(base);
    expect(base).toMatch(/^[0-9a-f]{16}$/);
    const relinked = workflow('a fox', 1);
    relinked['6'].inputs.clip = ['4', 0];
    const renamed = { ...workflow('a fox', 1), '5': node('EmptySD3LatentImage', {}) };
    const extra = { ...workflow('a fox', 1), '99': node('Note', {}) };
    for (const other of [relinked, renamed, extra]) expect(graphFingerprint(other)).not.toBe(base);
  });
});

describe('graphCandidates', () => {
  it('offers the texts, seeds and models with their node titles, leaving setting names out', () => {
    const candidates = graphCandidates(json(workflow('a fox in snow\nsecond line', 42)));
    expect(candidates.texts.map(({ key, title, value }) => [key, title, value])).toEqual([
      ['7.text', 'Negative', 'blurry, lowres'],
      ['12.text_positive', 'My prompt', 'a fox in snow\nsecond line'],
    ]);
    expect(candidates.seeds).toEqual([
      {
        key: '3.seed',
        node: '3',
        title: 'KSampler',
        classType: 'KSampler',
        input: 'seed',
        value: '42',
      },
    ]);
    expect(candidates.models.map(({ key, value }) => [key, value])).toEqual([
      ['4.ckpt_name', 'base.safetensors'],
    ]);
  });

  it('gives a seed beyond 2^53 as the file wrote it', () => {
    const text = JSON.stringify(workflow('a fox', 1)).replace(
      '"seed":1',
      '"seed":18446744073709551615',
    );
    const candidates = graphCandidates(parseJsonText(text)!);
    expect(candidates.seeds[0]?.value).toBe('18446744073709551615');
  });
});

describe('chosenFields', () => {
  it('picks the chosen values out of another graph of the same shape, a missing key giving none', () => {
    const candidates = graphCandidates(json(workflow('a castle at night', 7)));
    expect(
      chosenFields(candidates, {
        prompt: '12.text_positive',
        negativePrompt: '7.text',
        seed: '3.seed',
        model: '99.ckpt_name',
      }),
    ).toEqual({ prompt: 'a castle at night', negativePrompt: 'blurry, lowres', seed: '7' });
  });
});

describe('remembered choices', () => {
  it('keeps the newest choice of each shape last, and at most the bound', () => {
    let choices = {};
    for (let i = 0; i < MAX_REMEMBERED_GRAPHS + 5; i++) {
      choices = rememberChoice(choices, i.toString(16).padStart(16, '0'), { prompt: `${i}.text` });
    }
    choices = rememberChoice(choices, (10).toString(16).padStart(16, '0'), { prompt: 'again' });
    const keys = Object.keys(choices);
    expect(keys).toHaveLength(MAX_REMEMBERED_GRAPHS);
    expect(keys[0]).toBe((5).toString(16).padStart(16, '0'));
    expect(keys.at(-1)).toBe((10).toString(16).padStart(16, '0'));
  });

  it.each([
    ['not an object', 'choices', {}],
    [
      'a fingerprint of another form and a choice that is no object',
      { __proto__x: {}, abc: 1 },
      {},
    ],
    [
      'field keys that are not text, left out',
      { '00000000000000ff': { prompt: '1.text', seed: 3, model: null } },
      { '00000000000000ff': { prompt: '1.text' } },
    ],
  ])('restores stored choices: %s', (_name, stored, expected) => {
    expect(restoreGraphChoices(stored)).toEqual(expected);
  });
});
