// Makes the screenshots of every view in the dark scheme kept in docs/dark/: the main window with
// a library of illustrated prompts, selection mode with its Add Tags dialog, the editor, the
// version history, the templates, style presets and tags managers, statistics, help, both share
// dialogs and the confirm dialog. Run by scripts/dark-screenshots (under Xvfb, against a built tree); not a test.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { storageCommand, storePrompts } from './library.mjs';
import { dataUrl, gradientPng } from './pictures.mjs';
import {
  byName,
  card,
  cardMenu,
  clickName,
  clickText,
  libraryLoaded,
  settle,
  waitForDialogs,
} from './ui.mjs';
import { KEYS, launchApp, repoRoot } from './webdriver.mjs';

const OUT = process.argv[2] ?? path.join(repoRoot, 'docs', 'dark');

const at = (day) => `2026-02-${String(day).padStart(2, '0')}T09:00:00.000Z`;
const picture = (from, to) => dataUrl(gradientPng(320, 320, from, to));

const PROMPTS = [
  {
    id: 'mermaid',
    title: 'Watercolor Mermaid',
    promptText: 'a mermaid resting on a rock, soft watercolor, pastel teal and coral',
    negativePrompt: 'harsh lines, text',
    tags: 'watercolor, sea, pastel',
    platform: 'Midjourney',
    rating: 5,
    favorite: true,
    pinned: true,
    folder: 'characters',
    notes: 'Works best at --ar 3:4',
    image: picture('#a5f3fc', '#0e7490'),
    createdAt: at(8),
    updatedAt: at(9),
  },
  {
    id: 'fox',
    title: 'Golden Hour Fox',
    promptText: 'a red fox in tall grass at golden hour, shallow depth of field',
    tags: 'animals, golden hour',
    platform: 'Leonardo',
    rating: 4,
    favorite: true,
    folder: 'animals',
    image: picture('#fde68a', '#c2410c'),
    createdAt: at(7),
    updatedAt: at(7),
  },
  {
    id: 'ocean',
    type: 'video',
    title: 'Ocean Timelapse',
    promptText: 'clouds racing over a calm ocean, timelapse',
    platform: 'Runway',
    rating: 4,
    duration: 5,
    aspectRatio: '16:9',
    motionIntensity: 'slow',
    cameraMotion: ['Pan Left', 'Zoom In'],
    startFrame: picture('#c7d2fe', '#1e3a8a'),
    createdAt: at(6),
    updatedAt: at(6),
  },
  {
    id: 'florals',
    title: 'Spring Florals Pattern',
    promptText: 'seamless pattern of spring flowers, pastel pink',
    tags: 'spring, pastel',
    platform: 'DALL-E',
    rating: 5,
    folder: 'florals',
    variationGroup: 'florals',
    image: picture('#fbcfe8', '#be185d'),
    createdAt: at(5),
    updatedAt: at(5),
  },
  {
    id: 'florals-2',
    title: 'Spring Florals (Variation)',
    promptText: 'seamless pattern of spring flowers, deep magenta',
    tags: 'spring',
    rating: 3,
    folder: 'florals',
    variationGroup: 'florals',
    image: picture('#f9a8d4', '#831843'),
    createdAt: at(4),
    updatedAt: at(4),
  },
  {
    id: 'cake',
    title: 'Birthday Cake Sticker',
    promptText: 'die-cut sticker of a birthday cake, glossy',
    tags: 'party, food',
    rating: 4,
    folder: 'celebrations',
    image: picture('#ddd6fe', '#6d28d9'),
    createdAt: at(3),
    updatedAt: at(3),
  },
  {
    id: 'neon',
    type: 'video',
    title: 'Neon City Rain',
    promptText: 'rain on a neon-lit street at night, reflections',
    tags: 'city, neon',
    rating: 5,
    duration: 10,
    aspectRatio: '9:16',
    startFrame: picture('#f0abfc', '#312e81'),
    createdAt: at(2),
    updatedAt: at(2),
  },
  {
    id: 'matcha',
    title: 'Matcha Latte Art',
    promptText: 'overhead shot of matcha latte art on a wooden table',
    tags: 'food, cafe',
    rating: 3,
    folder: 'food',
    image: picture('#d9f99d', '#3f6212'),
    createdAt: at(1),
    updatedAt: at(1),
  },
];

async function layOut(dirs) {
  await storePrompts(dirs, PROMPTS);
  await storageCommand(dirs, 'save_templates', {
    templates: [
      {
        id: 'portrait',
        name: 'Character Portrait',
        template: 'a portrait of {subject} in the style of {artist}, {lighting} lighting',
        variables: {
          subject: { defaultValue: 'an old sailor', options: [] },
          artist: { defaultValue: '', options: ['Rembrandt', 'Klimt', 'Mucha'] },
          lighting: { defaultValue: 'soft', options: [] },
        },
        createdAt: at(1),
      },
      {
        id: 'product',
        name: 'Product Shot',
        template: '{product} on a {surface}, studio light',
        variables: {},
        createdAt: at(2),
      },
    ],
  });
  await storageCommand(dirs, 'save_style_presets', {
    stylePresets: [
      {
        id: 'ink',
        name: 'Ink Wash',
        styleText: 'sumi-e ink wash, rice paper',
        notes: '',
        createdAt: at(1),
      },
      {
        id: 'film',
        name: 'Film Still',
        styleText: '35mm film, grain, anamorphic',
        notes: 'For scenes',
        createdAt: at(2),
      },
    ],
  });
  await storageCommand(dirs, 'save_prompt_history', {
    promptId: 'fox',
    history: [
      { ...PROMPTS[1], image: undefined, title: 'Fox at dusk', rating: 3, savedAt: at(6) },
      { ...PROMPTS[1], image: undefined, title: 'Fox', promptText: 'a fox', savedAt: at(5) },
    ],
  });
  await storageCommand(dirs, 'save_preference', { key: 'theme', value: 'dark' });
}

async function shoot(session, name) {
  await settle(session);
  await writeFile(path.join(OUT, `${name}.png`), await session.screenshot());
  console.log(path.join(OUT, `${name}.png`));
}

async function escape(session, remaining) {
  await session.pressKeys(KEYS.escape);
  await waitForDialogs(session, remaining);
}

await mkdir(OUT, { recursive: true });
const app = await launchApp({ prepare: layOut });
try {
  const { session } = app;
  await libraryLoaded(session);
  await card(session, 'Matcha Latte Art');
  // The cards' pictures are thumbnails the host makes; wait until every one has drawn.
  await session.executeAsync(`const done = arguments[0];
    Promise.all([...document.images].map((image) => image.decode().catch(() => {}))).then(() => done(true));`);
  await shoot(session, 'main-window');

  await clickName(session, 'Select prompts for CSV export');
  await clickText(session, 'Golden Hour Fox');
  await byName(session, 'QR Code');
  await shoot(session, 'selection-mode');
  await clickName(session, 'Add Tags…');
  await waitForDialogs(session, ['Add Tags']);
  await session.pressKeys('s', 'e');
  await byName(session, 'sea', { selector: '[role="option"]' });
  await shoot(session, 'add-tags');
  await escape(session, ['Add Tags']);
  await escape(session, []);
  await clickName(session, 'QR Code');
  await waitForDialogs(session, ['Share via QR Code']);
  await byName(session, 'Save PNG');
  await shoot(session, 'qr-share');
  await escape(session, []);

  await clickName(session, 'Import from Code');
  await waitForDialogs(session, ['Import from Code']);
  await shoot(session, 'share-code');
  await escape(session, []);

  await clickText(session, 'Golden Hour Fox');
  await waitForDialogs(session, ['Edit Prompt']);
  await shoot(session, 'editor');
  await clickName(session, 'History');
  await waitForDialogs(session, ['Edit Prompt', 'Version History']);
  await shoot(session, 'version-history');
  await escape(session, ['Edit Prompt']);
  await escape(session, []);

  for (const [opener, dialog, name] of [
    ['Templates', 'Prompt Templates', 'templates'],
    ['Style Presets', 'Style Presets', 'style-presets'],
    ['Statistics', 'Library Statistics', 'statistics'],
    ['Tags', 'Tags', 'tags'],
    ['Help', 'Help & Documentation', 'help'],
  ]) {
    await clickName(session, opener);
    await waitForDialogs(session, [dialog]);
    await shoot(session, name);
    await escape(session, []);
  }

  await cardMenu(session, 'Matcha Latte Art', 'Delete');
  await waitForDialogs(session, ["Delete this prompt? This can't be undone."]);
  await shoot(session, 'confirm-dialog');
} finally {
  await app.close();
}
