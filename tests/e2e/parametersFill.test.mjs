// A web UI's whole parameters block pasted into the prompt field, as people copy it from their
// generator: the editor offers to split it into fields, fills them on a click, puts them back on
// Undo, and saves what was filled. Pasted for real, with Ctrl+V from the desktop's clipboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';

import { loadLibrary } from './library.mjs';
import { byName, byText, clickName, saveScreenshot, toastText, within } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS, waitFor } from './webdriver.mjs';

const SETTINGS =
  'Steps: 30, Sampler: DPM++ 2M, Schedule type: Karras, CFG scale: 7, Seed: 1234, ' +
  'Size: 512x768, Model hash: abc123, Model: dreamshaper_8';
const BLOCK = `a red fox in snow, watercolour\nNegative prompt: blurry, lowres\n${SETTINGS}`;
const FILL = 'Fill fields from these parameters';

// Seed and model version are saved only with a video prompt (an image prompt's save clears
// them), so the block is pasted into one: every filled field is then shown and stored.
const FIELDS = [
  'Prompt',
  'Negative Prompt (optional)',
  'Seed',
  'Model Version',
  'Notes (optional)',
];

describe('filling the editor from a pasted parameters block', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  /** The values of the editor's fields, by their labels. */
  async function fieldValues() {
    const { session } = app();
    const values = [];
    for (const name of FIELDS) {
      const field = await byName(session, name, { selector: '[role="dialog"] input, textarea' });
      values.push(await session.execute('return arguments[0].value;', [field]));
    }
    return values;
  }

  it('offers, fills, undoes, fills again and saves the fields', async () => {
    const { session, dirs } = app();
    const file = path.join(dirs.root, 'parameters.txt');
    await writeFile(file, BLOCK);
    execFileSync('xclip', ['-selection', 'clipboard', '-i', file], { stdio: 'ignore' });

    await clickName(session, 'Add Prompt');
    await byText(session, 'New Prompt');
    await clickName(session, 'Video');
    await session.sendKeys(await byName(session, 'Title'), 'Fox in snow');
    const prompt = await byName(session, 'Prompt', { selector: 'textarea' });
    await session.click(prompt);
    await session.pressKeys([KEYS.control, 'v']);

    // The paste lands as usual, the bar offers the fill, and the focus stays in the field.
    const offer = await byName(session, FILL);
    assert.deepEqual(await fieldValues(), [BLOCK, '', '', '', '']);
    assert.equal(
      await session.execute(
        `const [prompt, offer] = arguments;
         return document.activeElement === prompt && offer.closest('[role="status"]') !== null;`,
        [prompt, offer],
      ),
      true,
    );
    await saveScreenshot(session, 'parameters-fill');

    await session.click(offer);
    const filled = [
      'a red fox in snow, watercolour',
      'blurry, lowres',
      '1234',
      'dreamshaper_8',
      SETTINGS,
    ];
    await waitFor('the filled fields', async () =>
      JSON.stringify(await fieldValues()) === JSON.stringify(filled) ? true : null,
    );
    const bar = await session.execute(
      `return document.querySelector('[role="dialog"] [role="status"]');`,
    );
    await session.click(await within(session, bar, 'Undo'));
    await waitFor('the fields as pasted', async () =>
      JSON.stringify(await fieldValues()) === JSON.stringify([BLOCK, '', '', '', '']) ? true : null,
    );

    // Undo brings the offer back with the pasted block.
    await session.click(await within(session, bar, FILL));
    await byName(session, 'Undo');
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');

    const library = await loadLibrary(dirs);
    const saved = library.prompts.find((stored) => stored.title === 'Fox in snow');
    assert.deepEqual(
      {
        promptText: saved.promptText,
        negativePrompt: saved.negativePrompt,
        seed: saved.seed,
        modelVersion: saved.modelVersion,
        notes: saved.notes,
      },
      {
        promptText: 'a red fox in snow, watercolour',
        negativePrompt: 'blurry, lowres',
        seed: 1234,
        modelVersion: 'dreamshaper_8',
        notes: SETTINGS,
      },
    );
  });
});
