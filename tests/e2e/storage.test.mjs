// The page's storage facade against the real storage service: what it saves survives a reload
// of the page, pictures included.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { START_PAGE, launchApp, waitFor } from './webdriver.mjs';

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';

describe('storage facade in the application', () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
  });

  async function facadeReady(session) {
    await waitFor(
      'the page storage facade',
      async () => (await session.execute('return typeof window.lumicrateStorage;')) === 'object',
    );
  }

  it('saves a prompt with a picture, and loads both back after a reload, the picture by URL', async () => {
    const { session } = app;
    await facadeReady(session);
    const saved = await session.evalAsync(
      `const storage = window.lumicrateStorage;
       await storage.save('qb-prompts-meta', [{ title: 'Dusk', id: 'p1', tags: 'sea' }]);
       await storage.save('qb-img:p1', arguments[0]);
       await storage.save('qb-sort', 'alpha');
       // The picture comes back as its data URL, or as the URL of its file when the library
       // was read again: either way it is the same picture.
       const picture = await storage.load('qb-img:p1', null);
       return (await storage.withPictureData({ image: picture })).image;`,
      [PICTURE],
    );
    assert.deepEqual(saved, { ok: true, value: PICTURE });

    await session.navigate(START_PAGE);
    await facadeReady(session);
    const loaded = await session.evalAsync(
      `const storage = window.lumicrateStorage;
       const [prompts, picture, sort, missing] = await Promise.all([
         storage.load('qb-prompts-meta', []),
         storage.load('qb-img:p1', null),
         storage.load('qb-sort', 'newest'),
         storage.load('qb-img-start:p1', 'none'),
       ]);
       const { image } = await storage.withPictureData({ image: picture });
       return { prompts, picture, sort, missing, image };`,
    );
    assert.match(loaded.value.picture, /^\/pictures\?id=p1&kind=image&type=image%2Fpng&v=\d/);
    assert.deepEqual(loaded, {
      ok: true,
      value: {
        prompts: [{ id: 'p1', tags: 'sea', title: 'Dusk' }],
        picture: loaded.value.picture,
        sort: 'alpha',
        missing: 'none',
        image: PICTURE,
      },
    });
    // It went through the storage service, not the browser store.
    const direct = await session.invoke('load_app_data', {});
    assert.equal(direct.value.prompts[0].image, PICTURE);
  });
});
