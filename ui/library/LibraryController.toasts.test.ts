import { describe, expect, it } from 'vitest';

import type { Prompt } from '../model/records';
import type { LibraryController } from './LibraryController';
import { started, type Fixture } from './testing/controllerFixture';

const cat: Prompt = { id: 'cat', title: 'Cat', promptText: 'a cat', tags: 'night' };

interface Case {
  name: string;
  act: (fix: Fixture, controller: LibraryController) => Promise<unknown>;
  message: string;
  tone: 'success' | 'failure';
}

const CASES: Case[] = [
  {
    name: 'a saved prompt',
    act: (_, controller) => controller.savePrompt({ ...cat, title: 'Cat again' }),
    message: 'Prompt updated',
    tone: 'success',
  },
  {
    name: 'a refused storage call',
    act: ({ storage }, controller) => {
      storage.failWith = () => 'disk full';
      return controller.savePrompt({ ...cat, title: 'Cat again' });
    },
    message: "Couldn't save the prompt: disk full",
    tone: 'failure',
  },
  {
    name: 'a file that is not an import file',
    act: (_, controller) => controller.importFile(new Blob(['not json'])),
    message: 'Invalid import file',
    tone: 'failure',
  },
  {
    name: 'a CSV export of nothing',
    act: async (_, controller) => {
      controller.toggleSelectionMode();
      controller.setSearchText('no such prompt');
      return controller.exportCsv();
    },
    message: 'Nothing to export',
    tone: 'failure',
  },
  {
    name: 'a copy the clipboard refuses',
    act: ({ clipboard }, controller) => {
      clipboard.refuse = true;
      return controller.copyPromptText(cat);
    },
    message: "Couldn't copy — clipboard unavailable",
    tone: 'failure',
  },
  {
    name: 'a share code the clipboard refuses',
    act: async ({ clipboard }, controller) => {
      clipboard.refuse = true;
      controller.toggleSelectionMode();
      controller.toggleSelected('cat');
      return controller.shareCode();
    },
    message: 'Clipboard unavailable — copy the code manually',
    tone: 'failure',
  },
  {
    name: 'a share code copied',
    act: async (_, controller) => {
      controller.toggleSelectionMode();
      controller.toggleSelected('cat');
      return controller.shareCode();
    },
    message: 'Share code copied to clipboard',
    tone: 'success',
  },
];

describe('toasts', () => {
  it.each(CASES)('tell $name as a $tone', async ({ act, message, tone }) => {
    const fix = await started({ 'qb-prompts-meta': [cat] });
    await act(fix, fix.controller);
    expect(fix.controller.getState().toast).toMatchObject({ message, tone });
  });
});
