import { describe, expect, it } from 'vitest';

import { IDAT, IEND, IHDR, jpegFile, pngFile, tEXt } from '../formats/testing/imageFiles';
import { createLibraryController } from './LibraryController';
import type { ImageSource } from './imageImport';
import { MAX_TEXT_BYTES, unstorableReason } from './storable';
import { MemoryStorage } from './testing/MemoryStorage';
import { START_TIME } from './testing/controllerFixture';

const PARAMETERS =
  'a lighthouse at dusk\nNegative prompt: blurry\n' +
  'Steps: 30, Sampler: DPM++ 2M, CFG scale: 7, Seed: 1234, Size: 512x768, Model: dreamshaper';

const file = (name: string, bytes: Uint8Array): ImageSource => ({
  name,
  size: bytes.length,
  arrayBuffer: async () => bytes.slice().buffer,
});

function imagesFixture(stored: Record<string, unknown> = {}) {
  const storage = new MemoryStorage({
    'qb-last-backup': new Date(START_TIME).toISOString(),
    ...stored,
  });
  let ids = 0;
  const controller = createLibraryController({
    storage,
    now: () => START_TIME,
    newId: () => `img${++ids}`,
    clipboard: { writeText: async () => {} },
    download: () => {},
    compare: new Intl.Collator('en').compare,
    // Halves a picture, as the page's canvas would scale it down.
    shrinkPicture: async (bytes, type) => ({ bytes: bytes.slice(0, bytes.length / 2), type }),
  });
  return { controller, storage };
}

describe('prompts made from pictures', () => {
  it('makes a prompt of each picture with the generation data it carries', async () => {
    const { controller, storage } = imagesFixture({
      'qb-folders': [
        { id: 'all', name: 'All Prompts', system: true },
        { id: 'sea', name: 'Sea' },
      ],
    });
    await controller.start();
    controller.setActiveFolder('sea');
    const webUi = pngFile(IHDR, tEXt('parameters', PARAMETERS), IDAT, IEND);
    const plain = jpegFile();
    expect(
      await controller.importImages([file('00012-1234.png', webUi), file('holiday.jpg', plain)]),
    ).toBe(true);

    expect(controller.getState().toast).toMatchObject({
      message: 'Imported 2 prompts from images',
      tone: 'success',
    });
    const prompts = storage.get('qb-prompts-meta') as Record<string, unknown>[];
    expect(prompts).toEqual([
      expect.objectContaining({
        id: 'img1',
        type: 'image',
        title: '00012-1234',
        promptText: 'a lighthouse at dusk',
        negativePrompt: 'blurry',
        seed: 1234,
        modelVersion: 'dreamshaper',
        platform: 'Stable Diffusion',
        folder: 'sea',
      }),
      expect.objectContaining({ id: 'img2', title: 'holiday', promptText: '', folder: 'sea' }),
    ]);
    expect(storage.get('qb-img:img1')).toBe(
      `data:image/png;base64,${Buffer.from(webUi).toString('base64')}`,
    );
    expect(storage.get('qb-img:img2')).toMatch(/^data:image\/jpeg;base64,/);
  });

  it('counts duplicates and unreadable files, scales down what is too big, and adds the rest', async () => {
    const { controller, storage } = imagesFixture({
      'qb-prompts-meta': [{ id: 'old', promptText: 'a lighthouse at dusk', seed: 1234 }],
    });
    await controller.start();
    const big = pngFile(
      IHDR,
      tEXt('parameters', 'a big one'),
      tEXt('pad', 'x'.repeat(5e6)),
      IDAT,
      IEND,
    );
    await controller.importImages([
      file('same.png', pngFile(IHDR, tEXt('parameters', PARAMETERS), IDAT, IEND)),
      file('notes.png', new TextEncoder().encode('not a picture at all')),
      file('big.png', big),
      {
        name: 'film.png',
        size: 3 * 1024 ** 3,
        arrayBuffer: () => {
          throw new Error('a 3 GB file was read');
        },
      },
      { name: 'gone.png', size: 10, arrayBuffer: () => Promise.reject(new Error('not found')) },
    ]);
    expect(controller.getState().toast?.message).toBe(
      'Imported 1 prompt from images, skipped 1 duplicate, 3 unreadable files (1 scaled down to fit 4 MB)',
    );
    const prompts = storage.get('qb-prompts-meta') as { id: string; title: string }[];
    expect(prompts.map((prompt) => prompt.title)).toEqual([undefined, 'big']);
    expect(String(storage.get('qb-img:img1')).length).toBeLessThan(4 * 1024 * 1024);
  });

  // A crafted file must never hold the window, nor make a prompt storage cannot hold: its
  // generation text is cut where a field ends, and the toast counts the file.
  it('cuts generation data longer than a field holds, and says so', async () => {
    const { controller, storage } = imagesFixture();
    await controller.start();
    const long = `${'a lighthouse '.repeat(200_000)}\nSteps: 30, Seed: 9`;
    await controller.importImages([
      file('long.png', pngFile(IHDR, tEXt('parameters', long), IDAT, IEND)),
    ]);
    expect(controller.getState().toast?.message).toBe(
      'Imported 1 prompt from images (1 with its generation data cut at 1 MiB)',
    );
    const [prompt] = storage.get('qb-prompts-meta') as { promptText: string }[];
    expect(prompt?.promptText.length).toBeLessThanOrEqual(MAX_TEXT_BYTES);
    expect(unstorableReason(prompt!)).toBeUndefined();
  });

  it('says so when no file made a prompt, and stores nothing', async () => {
    const { controller, storage } = imagesFixture();
    await controller.start();
    storage.calls.length = 0;
    await controller.importImages([file('a.txt', new TextEncoder().encode('text'))]);
    expect(controller.getState().toast).toMatchObject({
      message: 'Imported 0 prompts from images, 1 unreadable file',
      tone: 'failure',
    });
    expect(storage.calls).toEqual([]);
  });

  it('removes the pictures it stored when a later one cannot be stored', async () => {
    const { controller, storage } = imagesFixture();
    await controller.start();
    storage.failWith = (call) => (call === 'save qb-img:img3' ? 'disk full' : undefined);
    const picture = (seed: number) =>
      pngFile(IHDR, tEXt('parameters', PARAMETERS.replace('1234', String(seed))), IDAT, IEND);
    await controller.importImages([1, 2, 3, 4].map((seed) => file(`${seed}.png`, picture(seed))));
    expect(controller.getState().toast).toMatchObject({
      message: "Couldn't import the images: disk full",
      tone: 'failure',
    });
    expect(controller.getState().prompts).toEqual([]);
    expect([...storage.values.keys()].filter((key) => key.startsWith('qb-img:'))).toEqual([]);
  });

  describe('fields chosen for a node graph', () => {
    /** A workflow that prepends a quality line the tracer takes for the prompt; the subject
     * the person means sits in a text node of its own. */
    const graph = (subject: string, seed: number) =>
      JSON.stringify({
        '4': { class_type: 'CheckpointLoaderSimple', inputs: { ckpt_name: 'base.safetensors' } },
        '6': { class_type: 'CLIPTextEncode', inputs: { text: 'masterpiece, best quality' } },
        '12': { class_type: 'Subject', inputs: { text: subject }, _meta: { title: 'Subject' } },
        '3': {
          class_type: 'KSampler',
          inputs: { seed, model: ['4', 0], positive: ['6', 0], latent_image: ['5', 0] },
        },
      });
    const picture = (subject: string, seed: number) =>
      pngFile(IHDR, tEXt('prompt', graph(subject, seed)), IDAT, IEND);

    it('offers the graph of a picture, remembers a choice, and later imports follow it', async () => {
      const { controller, storage } = imagesFixture();
      await controller.start();
      const first = picture('a castle', 1);
      const dataUrl = `data:image/png;base64,${Buffer.from(first).toString('base64')}`;
      const candidates = await controller.graphFieldsOf(dataUrl);
      expect(candidates?.texts.map((field) => field.key)).toEqual(['6.text', '12.text']);
      expect(
        await controller.graphFieldsOf(
          `data:image/jpeg;base64,${Buffer.from(jpegFile()).toString('base64')}`,
        ),
      ).toBeUndefined();

      controller.rememberGraphChoice(candidates!.fingerprint, {
        prompt: '12.text',
        seed: '3.seed',
      });
      await expect
        .poll(() => storage.get('lumicrate-graph-choices'))
        .toEqual({
          [candidates!.fingerprint]: { prompt: '12.text', seed: '3.seed' },
        });

      await controller.importImages([
        file('next.png', picture('a lighthouse', 77)),
        file('own.png', first),
      ]);
      expect(controller.getState().toast?.message).toBe(
        'Imported 2 prompts from images (2 followed a remembered choice)',
      );
      const prompts = storage.get('qb-prompts-meta') as Record<string, unknown>[];
      expect(prompts.map(({ promptText, seed }) => [promptText, seed])).toEqual([
        ['a lighthouse', 77],
        ['a castle', 1],
      ]);
    });

    it('reads remembered choices back at start, and a graph of another shape ignores them', async () => {
      const { controller: first } = imagesFixture();
      await first.start();
      const { fingerprint } = (await first.graphFieldsOf(
        `data:image/png;base64,${Buffer.from(picture('x', 1)).toString('base64')}`,
      ))!;
      const { controller, storage } = imagesFixture({
        'lumicrate-graph-choices': { [fingerprint]: { prompt: '12.text' } },
      });
      await controller.start();
      const other = pngFile(
        IHDR,
        tEXt('prompt', graph('a moon', 2).replace('"Subject"', '"Other"')),
        IDAT,
        IEND,
      );
      await controller.importImages([
        file('same.png', picture('a tower', 3)),
        file('other.png', other),
      ]);
      const prompts = storage.get('qb-prompts-meta') as Record<string, unknown>[];
      expect(prompts.map(({ promptText }) => promptText)).toEqual([
        'a tower',
        'masterpiece, best quality',
      ]);
    });
  });
});
