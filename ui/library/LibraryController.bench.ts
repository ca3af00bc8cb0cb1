// The page's share of the controller's work on a library of 10,000 prompts: the storage service
// is replaced by a host that answers at once, so the figures are the controller's and the
// storage calls' own. Run with `npx vitest bench --run --project node library/`; it fails on nothing.

import { bench, describe } from 'vitest';

import type { Prompt } from '../model/records';
import { gzipSync, strToU8 } from 'fflate';

import { HostStorage, type HostConnection } from '../storage/HostStorage';
import { legacyStore } from '../storage/legacyStore';
import { seeded } from './testing/seeded';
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

const library = JSON.stringify({
  prompts,
  folders: [],
  templates: [],
  stylePresets: [],
  preferences: { lastBackup: new Date().toISOString() },
});

// A host that answers at once: the figures are the controller's and the storage calls' own.
const host: HostConnection = {
  invoke: async (name) => (name === 'get_migration_status' ? { indexeddbMigrated: true } : null),
  request: async (_method, path) =>
    new Response(
      path === '/library'
        ? gzipSync(strToU8(library))
        : JSON.stringify(path === '/changes' ? { pictures: [] } : null),
    ),
};

const controller = createLibraryController({
  storage: new HostStorage(
    host,
    legacyStore(() => undefined),
  ),
  now: Date.now,
  newId: () => `n${Math.random()}`,
  clipboard: { writeText: async () => {} },
  download: () => {},
  compare: new Intl.Collator('en').compare,
});
await controller.start();

describe('10,000 prompts through the controller', () => {
  bench('toggle favourite: state, and the list saved', async () => {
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
