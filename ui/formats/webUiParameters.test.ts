import { describe, expect, it } from 'vitest';

import {
  formatParameterLine,
  PARAMETER_LIMIT,
  parseParameterLine,
  parseWebUiParameters,
  type ParameterPair,
  type WebUiParameters,
} from './webUiParameters';

const SETTINGS =
  'Steps: 30, Sampler: DPM++ 2M, CFG scale: 7.5, Seed: 1234, Size: 512x768, ' +
  'Model hash: abc123, Model: dreamshaper_8, Lora hashes: "detail: 1f2e, add, more: 9a8b"';

const SETTINGS_PAIRS: ParameterPair[] = [
  ['Steps', '30'],
  ['Sampler', 'DPM++ 2M'],
  ['CFG scale', '7.5'],
  ['Seed', '1234'],
  ['Size', '512x768'],
  ['Model hash', 'abc123'],
  ['Model', 'dreamshaper_8'],
  ['Lora hashes', 'detail: 1f2e, add, more: 9a8b'],
];

describe('parseWebUiParameters', () => {
  const cases: { name: string; text: string; expected: WebUiParameters }[] = [
    {
      name: 'prompt and negative prompt over several lines, quoted value with commas',
      text: `a red fox,\nin the snow\nNegative prompt: blurry,\nlow quality\n${SETTINGS}`,
      expected: {
        prompt: 'a red fox,\nin the snow',
        negativePrompt: 'blurry,\nlow quality',
        parameters: SETTINGS_PAIRS,
        parameterLine: SETTINGS,
      },
    },
    {
      name: 'no negative prompt line',
      text: `a red fox\n${SETTINGS}`,
      expected: {
        prompt: 'a red fox',
        negativePrompt: '',
        parameters: SETTINGS_PAIRS,
        parameterLine: SETTINGS,
      },
    },
    {
      name: 'no settings line: the whole text is the prompt',
      text: 'a red fox\nstyle: watercolour, mood: calm',
      expected: {
        prompt: 'a red fox\nstyle: watercolour, mood: calm',
        negativePrompt: '',
        parameters: [],
        parameterLine: '',
      },
    },
    {
      name: 'no settings line, but a negative prompt line',
      text: 'a red fox\nNegative prompt: blurry',
      expected: {
        prompt: 'a red fox',
        negativePrompt: 'blurry',
        parameters: [],
        parameterLine: '',
      },
    },
    {
      name: 'Windows line ends and only a seed',
      text: 'a red fox\r\nNegative prompt: blurry\r\nSeed: 7, Sampler: Euler a',
      expected: {
        prompt: 'a red fox',
        negativePrompt: 'blurry',
        parameters: [
          ['Seed', '7'],
          ['Sampler', 'Euler a'],
        ],
        parameterLine: 'Seed: 7, Sampler: Euler a',
      },
    },
    {
      name: 'the last settings line wins; lines after it stay with it',
      text: 'Steps: 1, Seed: 1\na red fox\nSteps: 20, Seed: 2\nTemplate: extra',
      expected: {
        prompt: 'Steps: 1, Seed: 1\na red fox',
        negativePrompt: '',
        parameters: [
          ['Steps', '20'],
          ['Seed', '2'],
        ],
        parameterLine: 'Steps: 20, Seed: 2\nTemplate: extra',
      },
    },
    {
      name: 'settings only',
      text: 'Steps: 20, Seed: 5\n',
      expected: {
        prompt: '',
        negativePrompt: '',
        parameters: [
          ['Steps', '20'],
          ['Seed', '5'],
        ],
        parameterLine: 'Steps: 20, Seed: 5',
      },
    },
    {
      name: 'empty prompt before the negative prompt',
      text: 'Negative prompt: ugly\nSteps: 3',
      expected: {
        prompt: '',
        negativePrompt: 'ugly',
        parameters: [['Steps', '3']],
        parameterLine: 'Steps: 3',
      },
    },
  ];

  it.each(cases)('$name', ({ text, expected }) => {
    expect(parseWebUiParameters(text)).toEqual(expected);
  });

  // Texts of megabytes, each made to defeat a reader that rescans or builds a string or a pair
  // for every line or piece.
  const lines = (count: number, line: string) => Array(count).fill(line).join('\n');
  const manyPairs = Array.from({ length: PARAMETER_LIMIT + 5 }, (_, i) => `K${i}: ${i}`);
  const large: { name: string; text: () => string; expected: WebUiParameters }[] = [
    {
      name: '200,000 prompt lines, then the negative prompt and the settings',
      text: () => `${lines(200_000, 'a fox')}\nNegative prompt: blurry\nSteps: 20, Seed: 5`,
      expected: {
        prompt: lines(200_000, 'a fox'),
        negativePrompt: 'blurry',
        parameters: [
          ['Steps', '20'],
          ['Seed', '5'],
        ],
        parameterLine: 'Steps: 20, Seed: 5',
      },
    },
    {
      name: '200,000 lines with keys that only contain Steps and Seed',
      text: () => lines(200_000, 'Steps taken: 1, Seedling: 2'),
      expected: {
        prompt: lines(200_000, 'Steps taken: 1, Seedling: 2'),
        negativePrompt: '',
        parameters: [],
        parameterLine: '',
      },
    },
    {
      name: 'a settings line whose one value runs on over a million pieces',
      text: () => `a fox\nSteps: 20, Styles: ${'x, '.repeat(1_000_000)}end`,
      expected: {
        prompt: 'a fox',
        negativePrompt: '',
        parameters: [
          ['Steps', '20'],
          ['Styles', `${'x, '.repeat(1_000_000)}end`],
        ],
        parameterLine: `Steps: 20, Styles: ${'x, '.repeat(1_000_000)}end`,
      },
    },
    {
      name: 'a settings line of more pairs than are taken, Seed among those left out',
      text: () => `a fox\n${manyPairs.join(', ')}, Seed: 3`,
      expected: {
        prompt: 'a fox',
        negativePrompt: '',
        parameters: manyPairs
          .slice(0, PARAMETER_LIMIT)
          .map((pair) => pair.split(': ') as [string, string]),
        parameterLine: `${manyPairs.join(', ')}, Seed: 3`,
        cut: true,
      },
    },
    {
      name: '100,000 lines that begin with white space and "Negative prompt" but no colon',
      text: () => `${lines(100_000, '   Negative prompt')}\n Negative prompt: ugly`,
      expected: {
        prompt: lines(100_000, '   Negative prompt').trim(),
        negativePrompt: 'ugly',
        parameters: [],
        parameterLine: '',
      },
    },
  ];

  it.each(large)('$name', ({ text, expected }) => {
    expect(parseWebUiParameters(text())).toEqual(expected);
  });
});

describe('parseParameterLine', () => {
  const cases: { line: string; expected: string[][] | null }[] = [
    { line: 'Steps: 20', expected: [['Steps', '20']] },
    {
      line: 'Seed: 1, Hires prompt: "say \\"hi\\", twice", Version: v1.10.1',
      expected: [
        ['Seed', '1'],
        ['Hires prompt', 'say "hi", twice'],
        ['Version', 'v1.10.1'],
      ],
    },
    {
      // An unquoted value with a comma: the piece without a key belongs to the value before it.
      line: 'Steps: 20, Styles: one, two, Seed: 3',
      expected: [
        ['Steps', '20'],
        ['Styles', 'one, two'],
        ['Seed', '3'],
      ],
    },
    {
      line: 'Steps: 20, Note: "unterminated, still one value',
      expected: [
        ['Steps', '20'],
        ['Note', '"unterminated, still one value'],
      ],
    },
    {
      // The value runs on as written, from its first piece to its last.
      line: 'Seed: 1, Styles: one ,two,, three , Steps: 2',
      expected: [
        ['Seed', '1'],
        ['Styles', 'one ,two,, three'],
        ['Steps', '2'],
      ],
    },
    { line: 'Sampler: Euler, CFG scale: 7', expected: null },
    { line: 'Steps taken: 20, Seedling: 3', expected: null },
    { line: 'Steps  : 20', expected: [['Steps', '20']] },
    { line: 'a red fox, Steps: 20', expected: null },
    { line: '', expected: null },
  ];

  it.each(cases)('$line', ({ line, expected }) => {
    expect(parseParameterLine(line)).toEqual(expected);
  });
});

describe('formatParameterLine', () => {
  it('quotes values with commas, quotes or line breaks so that the line reads back the same', () => {
    const pairs = [
      ['Steps', '30'],
      ['Model', 'a, b'],
      ['Note', 'say "hi"\nagain'],
      ['Seed', '18446744073709551615'],
    ] as const;
    const line = formatParameterLine(pairs);
    expect(line).toBe(
      'Steps: 30, Model: "a, b", Note: "say \\"hi\\"\\nagain", Seed: 18446744073709551615',
    );
    expect(parseParameterLine(line)).toEqual(pairs);
  });
});
