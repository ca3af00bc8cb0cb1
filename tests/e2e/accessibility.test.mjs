// Every screen and dialog of the window audited by axe-core, in the light scheme and in the dark
// one: no serious or critical finding, except, in the light scheme only, the contrast of the
// design's own text colours, which docs/accessibility.md lists.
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
        variables: {
          subject: { defaultValue: 'a cat', options: [] },
          artist: { defaultValue: '', options: ['Monet', 'Klimt'] },
        },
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

/**
 * The schemes audited: how the window is made to start in each (the dark one chosen beforehand,
 * as the stored preference), the page's background that shows it did, and whether the contrast
 * of the design's own colours is let through (the light palette's, listed in
 * docs/accessibility.md; the dark palette was made to pass).
 */
const SCHEMES = [
  { name: 'light', choose: async () => {}, page: 'rgb(248, 247, 244)', strict: false },
  {
    name: 'dark',
    choose: (dirs) => storageCommand(dirs, 'save_preference', { key: 'theme', value: 'dark' }),
    page: 'rgb(20, 23, 28)',
    strict: true,
  },
];

async function expectNoFindings(session, what, scheme) {
  const { findings, designContrast: listed } = await audit(session, { strict: scheme.strict });
  for (const node of listed) {
    const pair = `${node.foreground} on ${node.background}`;
    const seen = designContrast.get(pair) ?? { ratio: node.ratio, where: [] };
    if (seen.where.length < 4) seen.where.push(`${what}: ${node.html}`);
    designContrast.set(pair, seen);
  }
  assert.deepEqual(findings, [], `${scheme.name}, ${what}: ${JSON.stringify(findings, null, 2)}`);
}

/** Once `ready` is met, checks that the window shows the scheme it is audited in. */
function inScheme(scheme, ready) {
  return async (session) => {
    await ready(session);
    const page = await session.execute('return getComputedStyle(document.body).backgroundColor;');
    assert.equal(page, scheme.page, `the window is not in the ${scheme.name} scheme`);
  };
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

for (const scheme of SCHEMES) {
  describe(`the ${scheme.name} scheme`, () => {
    auditEveryView(scheme);
  });
}

function auditEveryView(scheme) {
  const check = (session, what) => expectNoFindings(session, what, scheme);

  describe('an empty library', () => {
    const app = useApp({
      prepare: scheme.choose,
      ready: inScheme(scheme, (session) => byText(session, 'No prompts yet')),
    });

    it('has nothing serious to fix', async () => {
      await check(app().session, 'the empty window');
    });
  });

  describe('a library with prompts', () => {
    const app = useApp({
      prepare: async (dirs) => {
        await layOut(dirs);
        await scheme.choose(dirs);
      },
      ready: inScheme(scheme, libraryLoaded),
    });

    it('has nothing serious to fix in the main window, its card menu and selection mode', async () => {
      const { session } = app();
      await card(session, 'Lighthouse at dusk');
      await check(session, 'the main window');

      await clickOnCard(session, 'Plain', 'More actions');
      await byName(session, 'Duplicate', { selector: '[role="menuitem"]' });
      await check(session, 'a card menu');
      await session.pressKeys(KEYS.escape);

      await clickName(session, 'Select prompts for CSV export');
      await clickText(session, 'Plain');
      await byName(session, 'QR Code');
      await check(session, 'selection mode');
      await clickName(session, 'Add Tags…');
      await waitForDialogs(session, ['Add Tags']);
      await session.pressKeys('s');
      await byName(session, 'sea', { selector: '[role="option"]' });
      await check(session, 'the Add Tags dialog with its list of tags');
      await escape(session, ['Add Tags']);
      await escape(session, []);
      await clickName(session, 'QR Code');
      await waitForDialogs(session, ['Share via QR Code']);
      await byName(session, 'Save PNG');
      await check(session, 'the QR share dialog');
      // Showing the QR code has left selection mode.
      await escape(session, []);
    });

    it('has nothing serious to fix in the editor, for an image and a video', async () => {
      const { session } = app();
      await clickText(session, 'Lighthouse at dusk');
      await waitForDialogs(session, ['Edit Prompt']);
      await check(session, 'the editor of an image prompt');
      await escape(session, []);

      await clickText(session, 'Waves');
      await waitForDialogs(session, ['Edit Prompt']);
      await check(session, 'the editor of a video prompt');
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
        await check(session, name);
        if (name === 'Prompt Templates') {
          await clickName(session, 'Use Portrait');
          await waitForDialogs(session, ['Use Template']);
          await check(session, 'the template fill-in dialog');
        }
        await escape(session, []);
      }

      await clickText(session, 'Plain');
      await clickName(session, 'History');
      await waitForDialogs(session, ['Edit Prompt', 'Version History']);
      await check(session, 'the version history');
      await escape(session, ['Edit Prompt']);
      await escape(session, []);

      await cardMenu(session, 'Plain', 'Delete');
      await waitForDialogs(session, ["Delete this prompt? This can't be undone."]);
      await check(session, 'the confirm dialog');
      await clickName(session, 'Cancel', { selector: '[role="alertdialog"] button' });
      await waitForDialogs(session, []);
    });
  });
}
