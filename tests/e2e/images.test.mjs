// Prompts made from generated pictures: files dropped on the main window, and files chosen with
// "Import Images…", each become a prompt with its picture and the generation data inside it.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';

import { loadLibrary } from './library.mjs';
import { dataUrl, gradientPng, jpegWithUserComment, pngWithText } from './pictures.mjs';
import { byName, byText, cardTitles, imageDropTarget, saveScreenshot, toastText } from './ui.mjs';
import { useApp } from './useApp.mjs';

const WEB_UI_TEXT = [
  'a lighthouse at dusk, "oil, canvas"',
  'Negative prompt: blurry, text',
  'Steps: 30, Sampler: DPM++ 2M, CFG scale: 6.5, Seed: 1234, Size: 512x768, Model: dreamy_v2',
].join('\n');

const NODE_GRAPH = {
  4: {
    class_type: 'CheckpointLoaderSimple',
    inputs: { ckpt_name: 'base.safetensors' },
  },
  6: {
    class_type: 'CLIPTextEncode',
    inputs: { text: 'a red fox in snow', clip: ['4', 1] },
  },
  7: {
    class_type: 'CLIPTextEncode',
    inputs: { text: 'lowres', clip: ['4', 1] },
  },
  3: {
    class_type: 'KSampler',
    inputs: {
      seed: 42,
      steps: 20,
      cfg: 7,
      sampler_name: 'euler',
      scheduler: 'normal',
      model: ['4', 0],
      positive: ['6', 0],
      negative: ['7', 0],
    },
  },
  8: { class_type: 'VAEDecode', inputs: { samples: ['3', 0] } },
  9: { class_type: 'SaveImage', inputs: { images: ['8', 0] } },
};

const NOVELAI_COMMENT = JSON.stringify({
  prompt: 'a cat on a windowsill',
  uc: 'bad hands',
  steps: 28,
  scale: 5,
  seed: 3210,
  sampler: 'k_euler',
});

const INVOKEAI_METADATA = JSON.stringify({
  positive_prompt: 'a quiet harbour',
  negative_prompt: 'people',
  seed: 99,
  model: { name: 'harbour-xl' },
});

/**
 * An SDXL base and refiner workflow as ComfyUI's example wires it: the base adds the noise through
 * a LoRA and stops at step 20, the refiner, with its own checkpoint, finishes without adding any.
 */
const TWO_PASS_GRAPH = {
  1: { class_type: 'CheckpointLoaderSimple', inputs: { ckpt_name: 'sdxl_base.safetensors' } },
  2: { class_type: 'CheckpointLoaderSimple', inputs: { ckpt_name: 'sdxl_refiner.safetensors' } },
  3: {
    class_type: 'LoraLoader',
    inputs: { model: ['1', 0], clip: ['1', 1], lora_name: 'fox.safetensors', strength_model: 0.8 },
  },
  4: { class_type: 'CLIPTextEncodeSDXL', inputs: { text_g: 'a fox', text_l: 'in snow' } },
  5: { class_type: 'CLIPTextEncodeSDXL', inputs: { text_g: 'blurry', text_l: 'blurry' } },
  6: { class_type: 'CLIPTextEncodeSDXLRefiner', inputs: { text: 'a fox in snow', ascore: 6 } },
  7: { class_type: 'CLIPTextEncodeSDXLRefiner', inputs: { text: 'blurry', ascore: 2.5 } },
  10: {
    class_type: 'KSamplerAdvanced',
    inputs: {
      add_noise: 'enable',
      noise_seed: 1111,
      steps: 25,
      cfg: 7,
      sampler_name: 'euler',
      scheduler: 'normal',
      start_at_step: 0,
      end_at_step: 20,
      model: ['3', 0],
      positive: ['4', 0],
      negative: ['5', 0],
      latent_image: ['20', 0],
    },
  },
  11: {
    class_type: 'KSamplerAdvanced',
    inputs: {
      add_noise: 'disable',
      noise_seed: 2222,
      steps: 25,
      cfg: 7,
      sampler_name: 'euler',
      scheduler: 'normal',
      start_at_step: 20,
      end_at_step: 10000,
      model: ['2', 0],
      positive: ['6', 0],
      negative: ['7', 0],
      latent_image: ['10', 0],
    },
  },
  12: { class_type: 'VAEDecode', inputs: { samples: ['11', 0], vae: ['2', 2] } },
  13: { class_type: 'SaveImage', inputs: { images: ['12', 0] } },
  20: { class_type: 'EmptyLatentImage', inputs: { width: 1024, height: 1024 } },
};

/**
 * A hosted service's JPEG: the graph it ran (its checkpoint named by an internal id) and beside
 * it what the person entered, with the resources they chose by name.
 */
const HOSTED_COMMENT = JSON.stringify({
  4: {
    class_type: 'CheckpointLoaderSimple',
    inputs: { ckpt_name: 'urn:air:sdxl:checkpoint:civitai:133005@357609' },
  },
  6: { class_type: 'CLIPTextEncode', inputs: { text: 'a harbour at dawn' } },
  7: { class_type: 'CLIPTextEncode', inputs: { text: 'fog' } },
  3: {
    class_type: 'KSampler',
    inputs: {
      seed: 555,
      steps: 30,
      cfg: 5,
      model: ['4', 0],
      positive: ['6', 0],
      negative: ['7', 0],
    },
  },
  extraMetadata: JSON.stringify({
    prompt: 'a harbour at dawn',
    negativePrompt: 'fog',
    steps: 30,
    cfgScale: 5,
    sampler: 'Euler a',
    seed: 555,
    resources: [{ type: 'checkpoint', modelName: 'Juggernaut XL', modelVersionName: 'v9' }],
  }),
});

/** A JPEG the web view encodes (a gradient on a canvas), with no generation data in it. */
async function plainJpeg(session) {
  const url = await session.execute(
    `const canvas = document.createElement('canvas');
     canvas.width = 24;
     canvas.height = 16;
     const context = canvas.getContext('2d');
     const shade = context.createLinearGradient(0, 0, 24, 16);
     shade.addColorStop(0, '#3b82f6');
     shade.addColorStop(1, '#f59e0b');
     context.fillStyle = shade;
     context.fillRect(0, 0, 24, 16);
     return canvas.toDataURL('image/jpeg', 0.8);`,
  );
  return Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
}

describe('prompts made from generated pictures', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });
  const files = {};

  async function write(name, bytes) {
    const file = path.join(app().dirs.root, name);
    await writeFile(file, bytes);
    files[name] = bytes;
    return file;
  }

  it('makes a prompt of each picture dropped on the window', async () => {
    const { session } = app();
    const dropped = [
      await write(
        'lighthouse.png',
        pngWithText(gradientPng(16, 24, '#1e3a8a', '#f59e0b'), {
          parameters: WEB_UI_TEXT,
        }),
      ),
      await write(
        'fox-graph.png',
        pngWithText(gradientPng(20, 20, '#dc2626', '#f8fafc'), {
          prompt: JSON.stringify(NODE_GRAPH),
          workflow: '{"nodes": []}',
        }),
      ),
      await write('holiday snap.jpeg', await plainJpeg(session)),
    ];

    const input = await imageDropTarget(session);
    await saveScreenshot(session, 'images-drop-target');
    await session.sendKeys(input, dropped.join('\n'));
    await toastText(session, 'Imported 3 prompts from images');
    assert.deepEqual((await cardTitles(session)).sort(), [
      'fox-graph',
      'holiday snap',
      'lighthouse',
    ]);
    assert.equal(
      await session.execute(`return document.querySelector('[data-drop-target]');`),
      null,
    );
  });

  it('makes prompts of the pictures chosen with Import Images…', async () => {
    const { session } = app();
    const chosen = [
      await write(
        'windowsill.png',
        pngWithText(gradientPng(12, 12, '#a855f7', '#fde68a'), {
          Description: 'a cat on a windowsill',
          Software: 'NovelAI',
          Comment: NOVELAI_COMMENT,
        }),
      ),
      await write(
        'harbour.png',
        pngWithText(gradientPng(12, 12, '#0ea5e9', '#0f172a'), {
          invokeai_metadata: INVOKEAI_METADATA,
        }),
      ),
    ];
    await session.sendKeys(
      await byName(session, 'Import images', { selector: 'input' }),
      chosen.join('\n'),
    );
    await toastText(session, 'Imported 2 prompts from images');
    await saveScreenshot(session, 'images-imported');
  });

  it('stored each prompt with the fields and the picture its file gave', async () => {
    const { prompts } = await loadLibrary(app().dirs);
    const byTitle = Object.fromEntries(prompts.map((prompt) => [prompt.title, prompt]));
    const fields = ({ promptText, negativePrompt, seed, modelVersion, platform, notes, type }) => ({
      promptText,
      negativePrompt,
      seed,
      modelVersion,
      platform,
      notes,
      type,
    });
    const expected = {
      lighthouse: {
        promptText: 'a lighthouse at dusk, "oil, canvas"',
        negativePrompt: 'blurry, text',
        seed: 1234,
        modelVersion: 'dreamy_v2',
        platform: 'Stable Diffusion',
        notes:
          'Steps: 30, Sampler: DPM++ 2M, CFG scale: 6.5, Seed: 1234, Size: 512x768, Model: dreamy_v2',
        type: 'image',
      },
      'fox-graph': {
        promptText: 'a red fox in snow',
        negativePrompt: 'lowres',
        seed: 42,
        modelVersion: 'base.safetensors',
        platform: 'Stable Diffusion',
        notes:
          'Steps: 20, Sampler: euler, Scheduler: normal, CFG scale: 7, Seed: 42, Model: base.safetensors',
        type: 'image',
      },
      'holiday snap': {
        promptText: '',
        negativePrompt: '',
        seed: null,
        modelVersion: '',
        platform: '',
        notes: '',
        type: 'image',
      },
      windowsill: {
        promptText: 'a cat on a windowsill',
        negativePrompt: 'bad hands',
        seed: 3210,
        modelVersion: '',
        platform: '',
        notes: 'Steps: 28, Sampler: k_euler, CFG scale: 5, Seed: 3210',
        type: 'image',
      },
      harbour: {
        promptText: 'a quiet harbour',
        negativePrompt: 'people',
        seed: 99,
        modelVersion: 'harbour-xl',
        platform: 'Stable Diffusion',
        notes: 'Seed: 99, Model: harbour-xl',
        type: 'image',
      },
    };
    assert.deepEqual(
      Object.fromEntries(Object.keys(expected).map((title) => [title, fields(byTitle[title])])),
      expected,
    );
    const pictures = {
      lighthouse: dataUrl(files['lighthouse.png']),
      'fox-graph': dataUrl(files['fox-graph.png']),
      'holiday snap': dataUrl(files['holiday snap.jpeg'], 'image/jpeg'),
      windowsill: dataUrl(files['windowsill.png']),
      harbour: dataUrl(files['harbour.png']),
    };
    for (const [title, picture] of Object.entries(pictures)) {
      assert.equal(byTitle[title].image, picture, `the picture of ${title}`);
    }
  });

  it("traces a two-pass graph from its base pass, and reads a graph from a JPEG's EXIF", async () => {
    const { session } = app();
    const dropped = [
      await write(
        'two-pass.png',
        pngWithText(gradientPng(16, 16, '#14532d', '#fef3c7'), {
          prompt: JSON.stringify(TWO_PASS_GRAPH),
        }),
      ),
      await write(
        'harbour-hosted.jpeg',
        jpegWithUserComment(await plainJpeg(session), HOSTED_COMMENT),
      ),
    ];
    await session.sendKeys(await imageDropTarget(session), dropped.join('\n'));
    // The toast says what the last import said too: the new cards tell this import has ended.
    await byText(session, 'two-pass');
    await byText(session, 'harbour-hosted');
    await toastText(session, 'Imported 2 prompts from images');

    const { prompts } = await loadLibrary(app().dirs);
    const byTitle = Object.fromEntries(prompts.map((prompt) => [prompt.title, prompt]));
    const twoPass = byTitle['two-pass'];
    assert.equal(twoPass.promptText, 'a fox\nin snow');
    assert.equal(twoPass.negativePrompt, 'blurry');
    assert.equal(twoPass.seed, 1111);
    assert.equal(twoPass.modelVersion, 'sdxl_base.safetensors');
    assert.match(twoPass.notes, /LoRAs: fox\.safetensors: 0\.8/);
    assert.match(
      twoPass.notes,
      /Pass 2 Start at step: 20, Pass 2 Model: sdxl_refiner\.safetensors/,
    );
    assert.doesNotMatch(twoPass.notes, /2222/);
    const hosted = byTitle['harbour-hosted'];
    assert.deepEqual(
      [hosted.promptText, hosted.negativePrompt, hosted.seed, hosted.modelVersion, hosted.platform],
      ['a harbour at dawn', 'fog', 555, 'Juggernaut XL v9', 'Stable Diffusion'],
    );
    assert.equal(hosted.image, dataUrl(files['harbour-hosted.jpeg'], 'image/jpeg'));
  });
});
