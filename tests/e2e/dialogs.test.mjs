// The Tools dialogs as a person uses them: a template written in the manager with options for
// its variables, filled in, copied to the desktop's clipboard and turned into a stored prompt;
// the help dialog read section by section.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { loadLibrary, storePrompts } from './library.mjs';
import {
  byName,
  byText,
  clickName,
  clickText,
  clipboardText,
  libraryLoaded,
  saveScreenshot,
  toastText,
  waitForDialogs,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS } from './webdriver.mjs';

describe('templates', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, []), ready: libraryLoaded });

  it('are written, filled in, copied and turned into a prompt', async () => {
    const { session, dirs } = app();
    await clickText(session, 'Templates');
    await waitForDialogs(session, ['Prompt Templates']);
    await clickName(session, /New Template/);
    // The name field has the focus.
    await session.pressKeys(...'Portrait');
    await session.sendKeys(
      await byName(session, 'Template Text'),
      '{subject} by {artist}, {subject}',
    );
    await session.sendKeys(await byName(session, 'Options of artist'), 'Monet, Klimt');
    await saveScreenshot(session, 'templates-manager');
    await clickName(session, 'Save Template');
    await toastText(session, 'Template created');
    const [stored] = (await loadLibrary(dirs)).templates;
    assert.deepEqual(
      { name: stored.name, template: stored.template, variables: stored.variables },
      {
        name: 'Portrait',
        template: '{subject} by {artist}, {subject}',
        variables: {
          subject: { defaultValue: '', options: [] },
          artist: { defaultValue: '', options: ['Monet', 'Klimt'] },
        },
      },
    );

    await clickName(session, 'Use Portrait');
    await waitForDialogs(session, ['Use Template']);
    await session.sendKeys(await byName(session, 'subject'), 'cat');
    // The artist starts on its first option; its list offers the other one.
    await session.click(await byName(session, 'artist'));
    await session.click(await byName(session, 'Klimt', { selector: '[role="option"]' }));
    await saveScreenshot(session, 'template-fill-in');
    await clickName(session, 'Copy Prompt');
    await toastText(session, 'Prompt copied to clipboard');
    assert.equal(clipboardText(), 'cat by Klimt, cat');

    await clickName(session, 'Create Prompt');
    await waitForDialogs(session, ['New Prompt']);
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');
    const { prompts } = await loadLibrary(dirs);
    assert.deepEqual(
      prompts.map(({ title, promptText }) => ({ title, promptText })),
      [{ title: 'Portrait', promptText: 'cat by Klimt, cat' }],
    );
    await waitForDialogs(session, []);
  });
});

describe('help', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, []), ready: libraryLoaded });

  it('opens on its first section every time', async () => {
    const { session } = app();
    await clickText(session, 'Help');
    await waitForDialogs(session, ['Help & Documentation']);
    await byText(session, 'Getting Started · v1.1.0');
    await byText(session, 'Quick start');
    await saveScreenshot(session, 'help');
    await clickName(session, 'Sharing');
    await byText(session, 'Sharing · v1.1.0');
    await byText(session, 'Export Pack (.lumicrate)');
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
    await clickText(session, 'Help');
    await byText(session, 'Getting Started · v1.1.0');
  });
});
