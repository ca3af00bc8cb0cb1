// The page's share of the controller's work on a library of 10,000 prompts: the storage service
// is replaced by a channel that answers at once, so the figures are the controller's and the
// facade's own. Run with `npx vitest bench --run --project node library/`; it fails on nothing.

import { bench, describe } from 'vitest';

import type { Prompt } from '../client/records';
import { StorageFacade, type Invoke } from '../client/StorageFacade';
import { seeded } from '../client/testing/seeded';
import { createLibraryController } from './LibraryController';

const COUNT = 10_000;
const random = seeded(7);
const WORDS = 'cat dog neon city forest portrait golden hour mist river film grain'.split(' ');
const words = (count: number) =>
  Array.from({ length: count }, () => WORDS[Math.floor(random() * WORDS.length)]).join(' ');

const prompts: Prompt[] = Array.from({ length: COUNT }, (_, index) => ({
  id: `p${index}`,
  type: random() < 0.2 ? 'video' : 'image',
  title: words(3),
  promptText: words(80),
  tags: words(2).replace(' ', ', '),
  createdAt: new Date(1.7e12 + index * 1000).toISOString(),
  ...(index % 10 === 0 ? { image: `data:image/png;base64,${'A'.repeat(200)}` } : {}),
}));

const invoke: Invoke = async (name) => {
  if (name === 'get_migration_status') return { indexeddbMigrated: true };
  if (name === 'load_app_data') {
    return {
      prompts,
      folders: [],
      templates: [],
      stylePresets: [],
      preferences: { lastBackup: new Date().toISOString() },
      histories: {},
    };
  }
  return null;
};

const controller = createLibraryController({
  storage: new StorageFacade({ channel: () => invoke }),
  now: Date.now,
  newId: () => `n${Math.random()}`,
  clipboard: { writeText: async () => {} },
  download: () => {},
  compare: new Intl.Collator('en').compare,
});
await controller.start();

describe('10,000 prompts through the controller', () => {
  bench('toggle favourite: state, the list saved, the facade copy kept true', async () => {
    await controller.toggleFavorite('p5000');
  });

  const TYPED = 'golden hour';
  let next = 0;
  bench('a search keystroke, visible prompts recomputed', () => {
    const typed = next++ % (TYPED.length + 1);
    controller.setSearchText(TYPED.slice(0, typed));
    controller.derived();
  });
});
