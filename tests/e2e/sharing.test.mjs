// Sharing as a person does it: one prompt as a QR code that a phone can read (decoded here by
// zbarimg) and saved as a PNG, and a pasted share code imported once and skipped the second time.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';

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
import { KEYS, waitFor } from './webdriver.mjs';

const OWL = { id: 'owl', title: 'Barn owl, at night', promptText: 'a barn owl on a fence post' };

/** A share code made here, the way the format is written down, without the window's encoder. */
function shareCode(prompts) {
  return 'QB1:' + gzipSync(JSON.stringify(prompts)).toString('base64url');
}

describe('the QR share dialog', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, [OWL]), ready: libraryLoaded });

  it('shows a code that reads back as the share code, and saves it as a PNG', async () => {
    const { session, dirs } = app();
    await clickName(session, 'Select prompts for CSV export');
    await clickText(session, OWL.title);
    await clickName(session, 'QR Code');
    await waitForDialogs(session, ['Share via QR Code']);
    await waitFor('the QR picture', () =>
      session.execute(
        `const img = [...document.images].find((image) => image.alt === 'QR code');
         return img?.complete && img.naturalWidth === 280 ? true : null;`,
      ),
    );
    await saveScreenshot(session, 'qr-share');

    await clickName(session, 'Copy Share Code');
    await byText(session, 'Copied!');
    const code = clipboardText();
    assert.match(code, /^QB1:[A-Za-z0-9_-]+$/);

    await clickName(session, 'Save PNG');
    const file = path.join(dirs.downloads, 'Barn-owl--at-night-qr.png');
    await waitFor('the QR picture in Downloads', () => existsSync(file) || null);
    const read = execFileSync('zbarimg', ['--raw', '-q', file], { timeout: 10_000 }).toString();
    assert.equal(read.trim(), code);
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);
  });
});

describe('the share-code import', () => {
  const app = useApp({ prepare: (dirs) => storePrompts(dirs, [OWL]), ready: libraryLoaded });

  it('imports a pasted code once and skips its prompt the second time', async () => {
    const { session, dirs } = app();
    const code = shareCode([{ id: 'heron', title: 'Grey heron', promptText: 'a heron, misty' }]);
    const importCode = async (text) => {
      await clickText(session, 'Import from Code');
      await waitForDialogs(session, ['Import from Code']);
      await session.sendKeys(await byName(session, 'Share code'), text);
    };

    await importCode('qb1:nope');
    await clickName(session, 'Import', { selector: '[role="dialog"] button' });
    await byText(session, 'Not a valid share code — must start with "QB1:"');
    await saveScreenshot(session, 'share-code-import');
    await session.pressKeys(KEYS.escape);
    await waitForDialogs(session, []);

    await importCode(`  ${code}\n`);
    await clickName(session, 'Import', { selector: '[role="dialog"] button' });
    await toastText(session, 'Imported 1 prompt');
    await waitForDialogs(session, []);
    await byText(session, 'Grey heron');
    assert.deepEqual((await loadLibrary(dirs)).prompts.map((prompt) => prompt.id).sort(), [
      'heron',
      'owl',
    ]);

    await importCode(code);
    await clickName(session, 'Import', { selector: '[role="dialog"] button' });
    await toastText(session, 'Imported 0, skipped 1 duplicate');
    assert.equal((await loadLibrary(dirs)).prompts.length, 2);
  });
});
