// The page's storage against the real storage service, through the host's commands and routes:
// what it saves survives a reload of the page, pictures included, sent and read as bytes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { START_PAGE, launchApp, waitFor } from './webdriver.mjs';

const PICTURE = 'data:image/png;base64,iVBORw0KGgo=';
const PICTURE_BYTES = [137, 80, 78, 71, 13, 10, 26, 10];

describe('the page storage in the application', () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
  });

  async function storageReady(session) {
    await waitFor(
      'the page storage',
      async () => (await session.execute('return typeof window.lumicrateStorage;')) === 'object',
    );
  }

  it('saves a prompt with a picture, and loads both back after a reload, the picture by URL', async () => {
    const { session } = app;
    await storageReady(session);
    const saved = await session.evalAsync(
      `const storage = window.lumicrateStorage;
       await storage.loadLibrary();
       const [url] = await storage.applyChanges({
         atStart: [{ title: 'Dusk', id: 'p1', tags: 'sea' }],
         pictures: [
           {
             promptId: 'p1',
             kind: 'image',
             picture: { type: 'image/png', bytes: new Uint8Array(arguments[0]) },
           },
         ],
       });
       await storage.savePreference('sortBy', 'alpha');
       const read = await storage.readPicture(url);
       return { url, type: read.type, bytes: Array.from(read.bytes) };`,
      [PICTURE_BYTES],
    );
    assert.equal(saved.ok, true, JSON.stringify(saved));
    assert.match(saved.value.url, /^\/pictures\?id=p1&kind=image&type=image%2Fpng&v=\d/);
    assert.deepEqual(saved.value.bytes, PICTURE_BYTES);

    await session.navigate(START_PAGE);
    await storageReady(session);
    const loaded = await session.evalAsync(
      `const library = await window.lumicrateStorage.loadLibrary();
       return { prompts: library.prompts, sortBy: library.sortBy };`,
    );
    assert.deepEqual(loaded, {
      ok: true,
      value: {
        prompts: [{ id: 'p1', image: saved.value.url, tags: 'sea', title: 'Dusk' }],
        sortBy: 'alpha',
      },
    });
    // It went through the storage service, not the browser store.
    const direct = await session.invoke('load_app_data', {});
    assert.equal(direct.value.prompts[0].image, PICTURE);
  });
});
