// Pictures in the prompt editor, added every way a person adds them: the file picker, a paste
// and a drop. The size limit is on the file: 4 MiB exactly is taken, one byte more refused.
// And stored pictures as the host serves them to the page by URL.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, it } from 'node:test';

import { loadLibrary, storageCommand, storePrompts } from './library.mjs';
import { dataUrl, gradientPng, pngOfSize } from './pictures.mjs';
import { byName, byText, clickName, libraryLoaded, saveScreenshot, toastText } from './ui.mjs';
import { useApp } from './useApp.mjs';
import { KEYS, waitFor } from './webdriver.mjs';

const LIMIT = 4 * 1024 * 1024;

/** The src of the picture shown in the editor's drop zone, or null. */
function zonePicture(session) {
  return session.execute(
    `const button = [...document.querySelectorAll('button')].find(
       (b) => b.getAttribute('aria-label') === 'Replace image');
     return button?.querySelector('img')?.getAttribute('src') ?? null;`,
  );
}

describe('pictures in the prompt editor', () => {
  const app = useApp({ ready: (session) => byText(session, 'No prompts yet') });

  async function openNewPrompt() {
    await clickName(app().session, 'Add Prompt');
    await byText(app().session, 'New Prompt');
  }

  async function closeEditor() {
    await clickName(app().session, 'Close');
    await waitFor(
      'the editor to close',
      async () =>
        !(await app().session.execute(`return !!document.querySelector('[role="dialog"]');`)),
    );
  }

  it('takes a file of exactly 4 MiB from the file picker and refuses one byte more', async () => {
    const { session, dirs } = app();
    const exact = path.join(dirs.root, 'exact.png');
    const over = path.join(dirs.root, 'over.png');
    await writeFile(exact, pngOfSize(LIMIT));
    await writeFile(over, pngOfSize(LIMIT + 1));
    await openNewPrompt();

    // The driver answers the file only once the message box it raises is closed.
    const choosing = session.sendKeys(
      await byName(session, 'Choose image', { selector: 'input' }),
      over,
    );
    assert.equal(
      await waitFor('the size message', () => session.alertText().catch(() => null)),
      'Image must be under 4MB',
    );
    await session.acceptAlert();
    await choosing;
    assert.equal(await zonePicture(session), null);

    await session.sendKeys(await byName(session, 'Choose image', { selector: 'input' }), exact);
    const picture = await waitFor('the picture in the drop zone', () => zonePicture(session));
    assert.match(picture, /^data:image\/png;base64,/);
    assert.equal(Buffer.from(picture.split(',')[1], 'base64').length, LIMIT);

    await session.sendKeys(await byName(session, 'Title'), 'Four megabytes');
    await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
    await toastText(session, 'Prompt added');
    const library = await loadLibrary(dirs);
    assert.equal(library.prompts[0].title, 'Four megabytes');
    assert.equal(library.prompts[0].image, picture);
  });

  it('takes a picture pasted into the title field of an image prompt', async () => {
    const { session, dirs } = app();
    const file = path.join(dirs.root, 'pasted.png');
    const png = gradientPng(40, 30, '#7df0cd', '#0ea77b');
    await writeFile(file, png);
    execFileSync('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-i', file], {
      stdio: 'ignore',
    });
    await openNewPrompt();
    await session.click(await byName(session, 'Title'));
    await session.pressKeys([KEYS.control, 'v']);
    const picture = await waitFor('the pasted picture', () => zonePicture(session));
    assert.equal(picture, `data:image/png;base64,${png.toString('base64')}`);
    assert.equal(await session.execute('return document.activeElement.value;'), '');
    await saveScreenshot(session, 'editor-pasted-picture');
    await closeEditor();
  });

  it('pastes text into a text field and keeps the picture when the copy holds both', async () => {
    const { session, dirs } = app();
    // A copy from a web page: text and a picture together. The page writes it from a click, as
    // the clipboard wants a person's gesture.
    const helper = await session.execute(
      `const png = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const button = document.createElement('button');
       button.textContent = 'copy text and picture';
       button.style.cssText = 'position:fixed;left:0;bottom:0;z-index:9999';
       button.addEventListener('click', () => {
         navigator.clipboard.write([new ClipboardItem({
           'text/plain': new Blob(['a fox at dawn'], { type: 'text/plain' }),
           'image/png': new Blob([png], { type: 'image/png' }),
         })]).then(() => { window.copiedBoth = true; button.remove(); });
       });
       document.body.append(button);
       return button;`,
      [gradientPng(12, 12, '#ef4444', '#1e293b').toString('base64')],
    );
    await session.click(helper);
    await waitFor('the copy', () => session.execute('return window.copiedBoth === true;'));

    await openNewPrompt();
    await session.sendKeys(
      await byName(session, 'Choose image', { selector: 'input' }),
      path.join(dirs.root, 'pasted.png'),
    );
    const chosen = await waitFor('the chosen picture', () => zonePicture(session));
    await session.click(await byName(session, 'Prompt', { selector: 'textarea' }));
    await session.pressKeys([KEYS.control, 'v']);
    await waitFor(
      'the pasted text',
      async () =>
        (await session.execute('return document.activeElement.value;')) === 'a fox at dawn',
    );
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await zonePicture(session), chosen);
    await closeEditor();
  });

  it('takes a dropped file, and covers the drop zone with its file input while dragging', async () => {
    const { session } = app();
    const png = gradientPng(20, 20, '#f4cd75', '#c08a34');
    await openNewPrompt();
    const outcome = await session.execute(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const file = new File([bytes], 'dropped.png', { type: 'image/png' });
       const zone = document.querySelector('[data-drop-target]');
       const transfer = new DataTransfer();
       transfer.items.add(file);
       const fire = (type, target) => target.dispatchEvent(
         new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
       fire('dragenter', zone.querySelector('button'));
       return new Promise((resolve) => requestAnimationFrame(() => {
         const box = zone.getBoundingClientRect();
         const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
         const covered = top instanceof HTMLInputElement && top.type === 'file';
         fire('drop', zone.querySelector('button'));
         resolve({ covered });
       }));`,
      [png.toString('base64')],
    );
    assert.deepEqual(outcome, { covered: true });
    assert.equal(
      await waitFor('the dropped picture', () => zonePicture(session)),
      `data:image/png;base64,${png.toString('base64')}`,
    );
    await closeEditor();
  });

  it('ignores a file dropped anywhere but a drop target', async () => {
    const { session } = app();
    const prevented = await session.execute(
      `const transfer = new DataTransfer();
       transfer.items.add(new File(['x'], 'stray.png', { type: 'image/png' }));
       const drop = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
       document.querySelector('main').dispatchEvent(drop);
       return drop.defaultPrevented;`,
    );
    assert.equal(prevented, true);
    assert.equal(await session.currentUrl(), 'app://localhost/index.html');
  });
});

describe('stored pictures served by URL', () => {
  const png = gradientPng(64, 48, [200, 40, 40], [40, 40, 200]);
  const wide = gradientPng(1200, 600, [250, 200, 40], [40, 90, 200]);
  const app = useApp({
    prepare: async (dirs) => {
      await storePrompts(dirs, [
        { id: 'with/slash', title: 'Shown', image: dataUrl(png) },
        { id: 'wide', title: 'Wide', image: dataUrl(wide) },
      ]);
      // A row that names a file outside the assets folder, as a damaged library might.
      await writeFile(path.join(dirs.data, 'outside.png'), png);
      await storageCommand(dirs, 'save_prompt_asset', {
        promptId: 'other',
        kind: 'image',
        dataUrl: dataUrl(png),
      });
      execFileSync('sqlite3', [
        path.join(dirs.library, 'quillbin.sqlite'),
        "UPDATE prompt_assets SET filename = '../../outside.png' WHERE prompt_id = 'other'",
      ]);
    },
    ready: libraryLoaded,
  });

  /** What the page gets for the URL: status, type and bytes, or the failure. */
  const fetchFromPage = (url) =>
    app().session.executeAsync(
      `const [url, done] = arguments;
       fetch(url)
         .then(async (response) => done({
           status: response.status,
           type: response.headers.get('Content-Type'),
           cache: response.headers.get('Cache-Control'),
           bytes: [...new Uint8Array(await response.arrayBuffer())],
         }))
         .catch((error) => done({ failed: String(error) }));`,
      [url],
    );

  it('gives the page the picture of a prompt by its id and kind, and nothing else', async () => {
    const url = `app://localhost/pictures?id=${encodeURIComponent('with/slash')}&kind=image&v=1`;
    const served = await fetchFromPage(url);
    assert.equal(served.status, 200);
    assert.equal(served.type, 'image/png');
    assert.match(served.cache, /immutable/);
    assert.deepEqual(Buffer.from(served.bytes), png);

    for (const query of ['id=nobody&kind=image', 'id=other&kind=image', 'kind=image', '']) {
      const refused = await fetchFromPage(`app://localhost/pictures?${query}`);
      assert.equal(refused.status, 404, `${query}: ${JSON.stringify(refused).slice(0, 80)}`);
    }

    // An <img> shows it under the page's content policy.
    const size = await app().session.executeAsync(
      `const [url, done] = arguments;
       const img = new Image();
       img.onload = () => done([img.naturalWidth, img.naturalHeight]);
       img.onerror = () => done('failed');
       img.src = url;`,
      [url],
    );
    assert.deepEqual(size, [64, 48]);
  });

  it('shows a card a thumbnail made in the cache folder, and the editor the original', async () => {
    const { session, dirs } = app();
    const pictureSize = (selector) =>
      waitFor(`the picture in ${selector}`, () =>
        session.execute(
          `const img = [...document.querySelectorAll(arguments[0])].find(
             (image) => image.alt === 'Wide' || image.closest('[role=dialog]'));
           return img?.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`,
          [selector],
        ),
      );
    assert.deepEqual(await pictureSize('main img'), [440, 220]);
    const thumbnails = path.join(dirs.cache, 'com.quillbin.desktop', 'thumbnails');
    assert.equal((await readdir(thumbnails)).filter((name) => name.endsWith('.jpg')).length, 1);

    await session.click(await byText(session, 'Wide'));
    assert.deepEqual(await pictureSize('[role=dialog] img'), [1200, 600]);
    await session.pressKeys(KEYS.escape);
  });
});
