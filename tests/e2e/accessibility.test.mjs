// Every screen and dialog of the window audited by axe-core: no serious or critical finding,
// except the contrast of the design's own text colours, which docs/accessibility.md lists.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, describe, it } from 'node:test';

import { audit } from './accessibility.mjs';
import { storageCommand, storePrompts } from './library.mjs';
import { dataUrl, gradientPng } from './pictures.mjs';
import {
  SCREENSHOT_DIR,
  byName,
  byText,
  card,
  cardMenu,
  clickName,
  clickOnCard,
  clickText,
  libraryLoaded,
  openDialogs,
  waitForDialogs,
} from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS } from './webdriver.mjs';

const at = (day) => `2026-01-${String(day).padStart(2, '0')}T00:00:00.000Z`;
const picture = dataUrl(gradientPng(64, 48, '#1d4ed8', '#f59e0b'));
const PROMPTS = [
  {
    id: 'lighthouse',
    type: 'image',
    title: 'Lighthouse at dusk',
    promptText: 'a lighthouse at dusk, long exposure',
    tags: 'sea, dusk',
    rating: 4,
    favorite: true,
    folder: 'animals',
    image: picture,
    createdAt: at(3),
    updatedAt: at(3),
  },
  {
    id: 'waves',
    type: 'video',
    title: 'Waves',
    promptText: 'slow waves',
    duration: 5,
    aspectRatio: '16:9',
    cameraMotion: ['Zoom In'],
    startFrame: picture,
    createdAt: at(2),
    updatedAt: at(2),
  },
  { id: 'plain', title: 'Plain', promptText: 'nothing more', createdAt: at(1), updatedAt: at(1) },
];

async function layOut(dirs) {
  await storePrompts(dirs, PROMPTS);
  await storageCommand(dirs, 'save_templates', {
    templates: [
      {
        id: 't1',
        name: 'Portrait',
        template: 'a portrait of {subject} by {artist}',
        variables: { subject: { defaultValue: 'a cat', options: [] }, artist: { defaultValue: '', options: ['Monet', 'Klimt'] } },
        createdAt: at(1),
      },
    ],
  });
  await storageCommand(dirs, 'save_style_presets', {
    stylePresets: [{ id: 's1', name: 'Ink', styleText: 'ink wash', notes: '', createdAt: at(1) }],
  });
  await storageCommand(dirs, 'save_prompt_history', {
    promptId: 'plain',
    history: [{ ...PROMPTS[2], title: 'Plain, before', savedAt: at(2) }],
  });
}

const designContrast = new Map();

async function expectNoFindings(session, what) {
  const { findings, designContrast: listed } = await audit(session);
  for (const node of listed) {
    const pair = `${node.foreground} on ${node.background}`;
    const seen = designContrast.get(pair) ?? { ratio: node.ratio, where: [] };
    if (seen.where.length < 4) seen.where.push(`${what}: ${node.html}`);
    designContrast.set(pair, seen);
  }
  assert.deepEqual(findings, [], `${what}: ${JSON.stringify(findings, null, 2)}`);
}

async function escape(session, remaining) {
  await session.pressKeys(KEYS.escape);
  await waitForDialogs(session, remaining).catch(async (error) => {
    throw new Error(`${error.message}; open: ${JSON.stringify(await openDialogs(session))}`);
  });
}

after(async () => {
  // What the design's own colours gave, for docs/accessibility.md.
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await writeFile(
    path.join(SCREENSHOT_DIR, 'design-contrast.json'),
    JSON.stringify(Object.fromEntries(designContrast), null, 2),
  );
});

describe('an empty library', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  it('has nothing serious to fix', async () => {
    await expectNoFindings(app().session, 'the empty window');
  });
});

describe('a library with prompts', () => {
  const app = useApp({ prepare: layOut, ready: libraryLoaded });

  it('has nothing serious to fix in the main window, its card menu and selection mode', async () => {
    const { session } = app();
    await card(session, 'Lighthouse at dusk');
    await expectNoFindings(session, 'the main window');

    await clickOnCard(session, 'Plain', 'More actions');
    await byName(session, 'Duplicate', { selector: '[role="menuitem"]' });
    await expectNoFindings(session, 'a card menu');
    await session.pressKeys(KEYS.escape);

    await clickName(session, 'Select prompts for CSV export');
    await clickText(session, 'Plain');
    await byName(session, 'QR Code');
    await expectNoFindings(session, 'selection mode');
    await clickName(session, 'Add Tags…');
    await waitForDialogs(session, ['Add Tags']);
    await session.pressKeys('s');
    await byName(session, 'sea', { selector: '[role="option"]' });
    await expectNoFindings(session, 'the Add Tags dialog with its list of tags');
    await escape(session, ['Add Tags']);
    await escape(session, []);
    await clickName(session, 'QR Code');
    await waitForDialogs(session, ['Share via QR Code']);
    await byName(session, 'Save PNG');
    await expectNoFindings(session, 'the QR share dialog');
    // Showing the QR code has left selection mode.
    await escape(session, []);
  });

  it('has nothing serious to fix in the editor, for an image and a video', async () => {
    const { session } = app();
    await clickText(session, 'Lighthouse at dusk');
    await waitForDialogs(session, ['Edit Prompt']);
    await expectNoFindings(session, 'the editor of an image prompt');
    await escape(session, []);

    await clickText(session, 'Waves');
    await waitForDialogs(session, ['Edit Prompt']);
    await expectNoFindings(session, 'the editor of a video prompt');
    await escape(session, []);
  });

  it('has nothing serious to fix in any dialog', async () => {
    const { session } = app();
    const dialogs = [
      ['Add folder', 'New Folder'],
      ['Templates', 'Prompt Templates'],
      ['Style Presets', 'Style Presets'],
      ['Statistics', 'Library Statistics'],
      ['Tags', 'Tags'],
      ['Import from Code', 'Import from Code'],
      ['Help', 'Help & Documentation'],
    ];
    for (const [opener, name] of dialogs) {
      await clickName(session, opener);
      await waitForDialogs(session, [name]);
      await expectNoFindings(session, name);
      if (name === 'Prompt Templates') {
        await clickName(session, 'Use Portrait');
        await waitForDialogs(session, ['Use Template']);
        await expectNoFindings(session, 'the template fill-in dialog');
      }
      await escape(session, []);
    }

    await clickText(session, 'Plain');
    await clickName(session, 'History');
    await waitForDialogs(session, ['Edit Prompt', 'Version History']);
    await expectNoFindings(session, 'the version history');
    await escape(session, ['Edit Prompt']);
    await escape(session, []);

    await cardMenu(session, 'Plain', 'Delete');
    await waitForDialogs(session, ["Delete this prompt? This can't be undone."]);
    await expectNoFindings(session, 'the confirm dialog');
    await clickName(session, 'Cancel', { selector: '[role="alertdialog"] button' });
    await waitForDialogs(session, []);
  });
});
