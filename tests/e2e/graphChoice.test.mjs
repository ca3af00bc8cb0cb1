// Fields chosen by hand from a node graph: a ComfyUI workflow whose sampler takes quality tags
// and the subject joined, so the prompt a picture gives holds both. In the editor the person
// picks the subject alone with "Fields from graph…", and the next picture of that workflow,
// dropped on the window, follows the choice.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';

import { audit } from './accessibility.mjs';
import { loadLibrary } from './library.mjs';
import { gradientPng, pngWithText } from './pictures.mjs';
import {
  byName,
  byText,
  clickName,
  clickText,
  imageDropTarget,
  saveScreenshot,
  toastText,
  waitForDialogs,
  within,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS } from './webdriver.mjs';

const QUALITY = 'masterpiece, best quality, highly detailed';
const SUBJECT_OPTION = (subject) => `Subject (CLIPTextEncode) — ${subject}`;

/** The workflow's API graph with one subject and seed: the shape every picture of it shares. */
function workflow(subject, seed) {
  const node = (class_type, inputs, title) => ({ class_type, inputs, _meta: { title } });
  return {
    3: node(
      'KSampler',
      {
        seed,
        steps: 24,
        cfg: 6.5,
        sampler_name: 'euler',
        scheduler: 'normal',
        denoise: 1,
        model: ['4', 0],
        positive: ['11', 0],
        negative: ['7', 0],
        latent_image: ['5', 0],
      },
      'KSampler',
    ),
    4: node('CheckpointLoaderSimple', { ckpt_name: 'base.safetensors' }, 'Load Checkpoint'),
    5: node('EmptyLatentImage', { width: 832, height: 1216, batch_size: 1 }, 'Empty Latent'),
    6: node('CLIPTextEncode', { text: subject, clip: ['4', 1] }, 'Subject'),
    7: node('CLIPTextEncode', { text: 'lowres, blurry', clip: ['4', 1] }, 'Negative'),
    8: node('VAEDecode', { samples: ['3', 0], vae: ['4', 2] }, 'VAE Decode'),
    9: node('SaveImage', { images: ['8', 0], filename_prefix: 'ComfyUI' }, 'Save Image'),
    10: node('CLIPTextEncode', { text: QUALITY, clip: ['4', 1] }, 'Quality tags'),
    11: node(
      'ConditioningConcat',
      { conditioning_to: ['10', 0], conditioning_from: ['6', 0] },
      'Concat',
    ),
  };
}

describe('fields chosen from a node graph', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  async function drop(name, subject, seed, toast) {
    const { session, dirs } = app();
    const file = path.join(dirs.root, name);
    const picture = gradientPng(24, 32, '#1e3a8a', '#f59e0b');
    await writeFile(
      file,
      pngWithText(picture, { prompt: JSON.stringify(workflow(subject, seed)) }),
    );
    await session.sendKeys(await imageDropTarget(session), file);
    await toastText(session, toast);
  }

  const stored = async (title) =>
    (await loadLibrary(app().dirs)).prompts.find((prompt) => prompt.title === title);

  /** The text of the option a choice of the open dialog shows. */
  const shown = (choice) =>
    app().session.execute('return arguments[0].selectedOptions[0].textContent;', [choice]);

  const choiceNamed = (label) =>
    byName(app().session, label, { selector: '[role="dialog"] select' });

  it('takes the prompt the tracer finds at first: both texts joined', async () => {
    await drop('snow-fox.png', 'a red fox in snow', 1001, 'Imported 1 prompt from images');
    assert.equal((await stored('snow-fox')).promptText, `${QUALITY}\na red fox in snow`);
  });

  it('lets the person choose the subject in the editor, and saves it with the prompt', async () => {
    const { session } = app();
    await clickText(session, 'snow-fox');
    await waitForDialogs(session, ['Edit Prompt']);
    await byName(session, 'Fields from graph…');
    await saveScreenshot(session, 'fields-from-graph-offer');
    await clickName(session, 'Fields from graph…');
    await waitForDialogs(session, ['Edit Prompt', 'Fields from graph']);
    // Escape closes the dialog alone; the editor stays.
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, ['Edit Prompt']);

    await clickName(session, 'Fields from graph…');
    await waitForDialogs(session, ['Edit Prompt', 'Fields from graph']);
    const prompt = await choiceNamed('Prompt');
    // The joined prompt is no node's text; the negative is the Negative node's.
    assert.equal(await shown(prompt), 'None');
    assert.equal(
      await shown(await choiceNamed('Negative prompt')),
      'Negative (CLIPTextEncode) — lowres, blurry',
    );
    await session.click(
      await within(session, prompt, SUBJECT_OPTION('a red fox in snow'), { selector: 'option' }),
    );
    assert.equal(await shown(prompt), SUBJECT_OPTION('a red fox in snow'));
    assert.deepEqual((await audit(session)).findings, []);
    await saveScreenshot(session, 'fields-from-graph');

    await clickName(session, 'Apply');
    await waitForDialogs(session, ['Edit Prompt']);
    const promptField = await byName(session, 'Prompt', { selector: 'textarea' });
    assert.equal(
      await session.execute('return arguments[0].value;', [promptField]),
      'a red fox in snow',
    );
    await clickName(session, 'Save Changes');
    await toastText(session, 'Prompt updated');

    const library = await loadLibrary(app().dirs);
    const fox = library.prompts.find((record) => record.title === 'snow-fox');
    assert.deepEqual([fox.promptText, fox.negativePrompt], ['a red fox in snow', 'lowres, blurry']);
    // The choice is stored by the graph's shape, as field keys, without any value.
    const choices = Object.entries(library.preferences.graphChoices);
    assert.equal(choices.length, 1);
    assert.match(choices[0][0], /^[0-9a-f]{16}$/);
    // The fields left as the import found them matched their nodes, so they are chosen too.
    assert.deepEqual(choices[0][1], {
      prompt: '6.text',
      negativePrompt: '7.text',
      seed: '3.seed',
      model: '4.ckpt_name',
    });
  });

  it('follows the choice for the next picture of the workflow', async () => {
    await drop(
      'night-owl.png',
      'a barn owl at night',
      2002,
      'Imported 1 prompt from images (1 followed a remembered choice)',
    );
    const owl = await stored('night-owl');
    assert.deepEqual(
      [owl.promptText, owl.negativePrompt, owl.seed, owl.modelVersion],
      ['a barn owl at night', 'lowres, blurry', 2002, 'base.safetensors'],
    );
  });
});
