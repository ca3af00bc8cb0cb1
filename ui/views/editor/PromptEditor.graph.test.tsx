import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useRef } from 'react';
import { describe, expect, it, vi } from 'vitest';

import type { Prompt } from '../../model/records';
import type { GraphCandidates } from '../../formats/graphFields';
import { pngFile, tEXt } from '../../formats/testing/imageFiles';
import { keyEffect, type KeyPress } from '../../library/keys';
import type { LibraryController } from '../../library/LibraryController';
import type { PromptDraft } from '../../library/LibraryState';
import { finishPrompt, type WorkingCopy } from '../../library/promptDraft';
import { GRAPH_CANDIDATES } from '../../library/testing/graphCandidates';
import { useWindowKeys } from '../useWindowKeys';
import PromptEditor from './PromptEditor';

const STORED_PICTURE = 'app://localhost/pictures?id=fox&kind=image&v=1';
const FROM_GRAPH = 'Fields from graph…';
const FOX = 'a red fox in snow\nsoft morning light';

type Answer = GraphCandidates | undefined;

/** The window's keys as the controller answers them, with only the editor open. */
function WindowKeys({ onClose }: { onClose: (target: string) => void }) {
  const searchBox = useRef<HTMLInputElement>(null);
  const controller = useRef({
    pressKey(press: KeyPress) {
      const effect = keyEffect(press, (target) => target === 'promptEditor');
      if (effect.type === 'close') onClose(effect.target);
      return effect;
    },
  });
  useWindowKeys(controller.current as unknown as LibraryController, searchBox);
  return null;
}

/**
 * The editor on a prompt, with a controller whose graph readings wait to be answered, one by
 * one, through `answer` (the oldest reading first unless told which).
 */
function setUp(prompt: PromptDraft, { windowKeys = false } = {}) {
  const readings: { picture: string; answer: (candidates: Answer) => void }[] = [];
  const controller = {
    finishDraft: vi.fn((copy: WorkingCopy) =>
      finishPrompt(copy, { now: () => 0, newId: () => 'new' }),
    ),
    savePrompt: vi.fn((_record: Prompt) => Promise.resolve(true)),
    close: vi.fn(),
    openHistory: vi.fn(),
    graphFieldsOf: vi.fn(
      (picture: string | null | undefined) =>
        new Promise<Answer>((answer) => readings.push({ picture: String(picture), answer })),
    ),
    rememberGraphChoice: vi.fn(),
  };
  render(
    <>
      {windowKeys && <WindowKeys onClose={controller.close} />}
      <PromptEditor
        prompt={prompt}
        folders={[]}
        stylePresets={[]}
        tagCounts={[]}
        controller={controller}
      />
    </>,
  );
  const answer = (candidates: Answer, index = 0) =>
    act(() => {
      const [reading] = readings.splice(index, 1);
      reading!.answer(candidates);
    });
  return { controller, readings, answer };
}

const fromGraphButton = () => screen.queryByRole('button', { name: FROM_GRAPH });
const editorField = (name: string) =>
  within(screen.getByRole('dialog', { name: /^(Edit|New) Prompt$/, hidden: true })).getByLabelText(
    name,
  ) as HTMLTextAreaElement;
const graphDialog = () => screen.getByRole('dialog', { name: 'Fields from graph' });
const choiceOf = (label: string) =>
  within(graphDialog()).getByRole('combobox', { name: label }) as HTMLSelectElement;
const chosenText = (label: string) => choiceOf(label).selectedOptions[0]?.textContent;
const choose = (label: string, text: string) => {
  const option = within(choiceOf(label)).getByRole('option', { name: text }) as HTMLOptionElement;
  fireEvent.change(choiceOf(label), { target: { value: option.value } });
};

/** Opens the dialog from its button, which takes the focus as a click does in the window. */
async function openGraphDialog() {
  const button = await screen.findByRole('button', { name: FROM_GRAPH });
  button.focus();
  fireEvent.click(button);
  return graphDialog();
}

const FOX_PROMPT: PromptDraft = {
  id: 'fox',
  title: 'Fox',
  image: STORED_PICTURE,
  promptText: 'masterpiece, best quality\na red fox in snow',
  negativePrompt: 'lowres, blurry',
  seed: 42,
  modelVersion: 'elsewhere.safetensors',
};

describe('the offer of fields from a node graph', () => {
  it.each([
    ['a picture with a node graph', GRAPH_CANDIDATES, true],
    ['a picture without one', undefined, false],
  ])('is made for %s', async (_, candidates, offered) => {
    const { controller, answer } = setUp(FOX_PROMPT);
    expect(controller.graphFieldsOf).toHaveBeenCalledWith(STORED_PICTURE);
    expect(fromGraphButton()).toBeNull();
    await answer(candidates);
    expect(fromGraphButton() !== null).toBe(offered);
  });

  it('is not asked for without a picture', () => {
    const { controller } = setUp({ title: 'No picture' });
    expect(controller.graphFieldsOf).not.toHaveBeenCalled();
    expect(fromGraphButton()).toBeNull();
  });

  it('follows the picture the prompt has now, whatever order the readings end in', async () => {
    const { readings, answer } = setUp(FOX_PROMPT);
    // A picture dropped while the stored one is still being read.
    const drop = (png: Uint8Array) =>
      fireEvent.drop(screen.getByRole('button', { name: 'Replace image' }), {
        dataTransfer: {
          files: [new File([new Uint8Array(png)], 'new.png', { type: 'image/png' })],
          items: [],
        },
      });
    drop(pngFile());
    await waitFor(() => expect(readings).toHaveLength(2));
    expect(readings[1]!.picture).toMatch(/^data:image\/png;base64,/);
    await answer(GRAPH_CANDIDATES, 1);
    expect(fromGraphButton()).not.toBeNull();
    await answer(undefined);
    expect(fromGraphButton()).not.toBeNull();

    // Removed while being read again: the late answer offers nothing.
    drop(pngFile(tEXt('Software', 'another')));
    await waitFor(() => expect(readings).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await answer(GRAPH_CANDIDATES);
    expect(fromGraphButton()).toBeNull();
  });
});

describe('the Fields from graph dialog', () => {
  it('lists the graph’s values for each field, on those the prompt holds now', async () => {
    const { answer } = setUp(FOX_PROMPT);
    await answer(GRAPH_CANDIDATES);
    await openGraphDialog();

    expect(document.activeElement).toBe(choiceOf('Prompt'));
    const options = (label: string) =>
      [...choiceOf(label).options].map((option) => option.textContent);
    const texts = [
      'None',
      'Subject (CLIPTextEncode) — a red fox in snow',
      'Negative (CLIPTextEncode) — lowres, blurry',
      'Quality tags (CLIPTextEncode) — masterpiece, best quality',
      'CLIPTextEncodeSDXL · text_g — wide shot',
      'CLIPTextEncodeSDXL · text_l — film grain',
    ];
    expect(options('Prompt')).toEqual(texts);
    expect(options('Negative prompt')).toEqual(texts);
    expect(options('Seed')).toEqual([
      'None',
      'KSampler — 42',
      'Refiner (KSamplerAdvanced) — 18446744073709551615',
    ]);
    expect(options('Model')).toEqual([
      'None',
      'Load Checkpoint (CheckpointLoaderSimple) — base.safetensors',
    ]);
    // The prompt is two texts joined and the model is from elsewhere: neither is a node's.
    expect(['Prompt', 'Negative prompt', 'Seed', 'Model'].map(chosenText)).toEqual([
      'None',
      'Negative (CLIPTextEncode) — lowres, blurry',
      'KSampler — 42',
      'None',
    ]);
  });

  it('fills the chosen fields and remembers the choice; the prompt is saved only by Save', async () => {
    const { controller, answer } = setUp({ ...FOX_PROMPT, negativePrompt: 'my own negative' });
    await answer(GRAPH_CANDIDATES);
    const button = fromGraphButton();
    await openGraphDialog();
    choose('Prompt', 'Subject (CLIPTextEncode) — a red fox in snow');
    choose('Seed', 'Refiner (KSamplerAdvanced) — 18446744073709551615');
    choose('Model', 'Load Checkpoint (CheckpointLoaderSimple) — base.safetensors');
    fireEvent.click(within(graphDialog()).getByRole('button', { name: 'Apply' }));

    expect(screen.queryByRole('dialog', { name: 'Fields from graph' })).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(button));
    expect(controller.rememberGraphChoice.mock.calls).toStrictEqual([
      [
        GRAPH_CANDIDATES.fingerprint,
        { prompt: '6.text', seed: '12.noise_seed', model: '4.ckpt_name' },
      ],
    ]);
    expect([editorField('Prompt').value, editorField('Negative Prompt (optional)').value]).toEqual([
      FOX,
      'my own negative',
    ]);
    expect(controller.savePrompt).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    // The refiner's seed is more than a number holds exactly, so the working copy holds none.
    expect(controller.finishDraft.mock.calls[0]![0]).toMatchObject({
      promptText: FOX,
      negativePrompt: 'my own negative',
      seed: null,
      modelVersion: 'base.safetensors',
    });
    await waitFor(() => expect(controller.savePrompt).toHaveBeenCalledTimes(1));
  });

  it('applies nothing while every field is at None', async () => {
    const { answer } = setUp({ ...FOX_PROMPT, negativePrompt: '', seed: null });
    await answer(GRAPH_CANDIDATES);
    await openGraphDialog();
    const apply = within(graphDialog()).getByRole('button', { name: 'Apply' });
    expect(apply).toHaveProperty('disabled', true);
    choose('Negative prompt', 'Negative (CLIPTextEncode) — lowres, blurry');
    expect(apply).toHaveProperty('disabled', false);
  });

  it('ends a parameters fill, whose Undo would put back the chosen fields too', async () => {
    const { answer } = setUp({ title: 'New fox' });
    const png = new Uint8Array(pngFile(tEXt('parameters', 'a fox\nSteps: 20, Seed: 7')));
    fireEvent.drop(screen.getByRole('button', { name: /Drop image here/ }), {
      dataTransfer: { files: [new File([png], 'fox.png', { type: 'image/png' })], items: [] },
    });
    fireEvent.click(
      await screen.findByRole('button', { name: 'Fill fields from these parameters' }),
    );
    await answer(GRAPH_CANDIDATES);
    await openGraphDialog();
    choose('Prompt', 'Subject (CLIPTextEncode) — a red fox in snow');
    fireEvent.click(within(graphDialog()).getByRole('button', { name: 'Apply' }));
    expect(editorField('Prompt').value).toBe(FOX);
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
  });

  it.each([
    [
      'Cancel',
      () => fireEvent.click(within(graphDialog()).getByRole('button', { name: 'Cancel' })),
    ],
    ['Close', () => fireEvent.click(within(graphDialog()).getByRole('button', { name: 'Close' }))],
    ['Escape', () => fireEvent.keyDown(choiceOf('Prompt'), { key: 'Escape' })],
  ])('closes on %s without a change, over the editor that stays open', async (_, dismiss) => {
    const { controller, answer } = setUp(FOX_PROMPT, { windowKeys: true });
    await answer(GRAPH_CANDIDATES);
    const button = fromGraphButton();
    await openGraphDialog();
    choose('Prompt', 'Subject (CLIPTextEncode) — a red fox in snow');
    dismiss();

    expect(screen.queryByRole('dialog', { name: 'Fields from graph' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Edit Prompt' })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(button));
    expect(editorField('Prompt').value).toBe(FOX_PROMPT.promptText);
    expect(controller.rememberGraphChoice).not.toHaveBeenCalled();
    expect(controller.close).not.toHaveBeenCalled();

    // With the dialog gone, Escape is the editor's again.
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(controller.close).toHaveBeenCalledWith('promptEditor');
  });
});
