// Finding and using the window's controls as a person does: by their accessible name or their
// visible text, never by class names. The names are part of the interface; the views give every
// icon-only button one.
import { execFileSync } from 'node:child_process';
import { writeFile, mkdir } from 'node:fs/promises';
import path from 'node:path';

import { waitFor } from './webdriver.mjs';

// Runs in the page: an approximation of the accessible name that covers what the views use
// (aria-label, aria-labelledby, a label element, the text inside, the title).
const PAGE_HELPERS = `
  const clean = (text) => (text || '').replace(/\\s+/g, ' ').trim();
  const hidden = (el) => {
    const shown = el.tagName === 'OPTION' ? el.closest('select') : el;
    return shown.closest('[aria-hidden="true"]') !== null || shown.getClientRects().length === 0;
  };
  const nameOf = (el) => {
    if (el.getAttribute('aria-label')) return clean(el.getAttribute('aria-label'));
    const labelledBy = el.getAttribute('aria-labelledby');
    if (labelledBy) {
      return clean(labelledBy.split(' ').map((id) => document.getElementById(id)?.textContent).join(' '));
    }
    if (el.labels && el.labels.length > 0) return clean(el.labels[0].textContent);
    const text = clean(el.textContent);
    return text || clean(el.getAttribute('title'));
  };
  const CONTROLS = 'button, [role="button"], [role="menuitem"], [role="checkbox"], a[href], input, select, textarea, article, [role="dialog"], [role="alertdialog"]';
`;

/** The first shown control whose accessible name is `name` (a string, or a RegExp source). */
export function byName(session, name, { selector, timeoutMs = 8000 } = {}) {
  const pattern = name instanceof RegExp ? name.source : null;
  return waitFor(
    `a control named ${name}`,
    () =>
      session.execute(
        `${PAGE_HELPERS}
         const [name, pattern, selector] = arguments;
         const matches = (text) => (pattern ? new RegExp(pattern).test(text) : text === name);
         return [...document.querySelectorAll(selector || CONTROLS)]
           .find((el) => !hidden(el) && matches(nameOf(el))) || null;`,
        [name instanceof RegExp ? null : name, pattern, selector ?? null],
      ),
    { timeoutMs },
  );
}

/** Like byName, but only inside `container` (an element reference). */
export function within(session, container, name, { selector, timeoutMs = 8000 } = {}) {
  return waitFor(
    `a control named ${name} inside an element`,
    () =>
      session.execute(
        `${PAGE_HELPERS}
         const [container, name, selector] = arguments;
         return [...container.querySelectorAll(selector || CONTROLS)]
           .find((el) => !hidden(el) && nameOf(el) === name) || null;`,
        [container, name, selector ?? null],
      ),
    { timeoutMs },
  );
}

/** The card of the prompt with this title. */
export function card(session, title, options) {
  return byName(session, title, { ...options, selector: 'article' });
}

/** The titles of the cards on screen, in the order the grid shows them. */
export function cardTitles(session) {
  return session.execute(
    `return [...document.querySelectorAll('article')].map((el) => el.getAttribute('aria-label'));`,
  );
}

/** Clicks a control of a card: its heart, copy button, a star, its checkbox... */
export async function clickOnCard(session, title, name) {
  await session.click(await within(session, await card(session, title), name));
}

/** Runs an entry of a card's "⋯" menu. */
export async function cardMenu(session, title, entry) {
  await clickOnCard(session, title, 'More actions');
  await clickName(session, entry, { selector: '[role="menuitem"]' });
}

/** The accessible names of the open dialogs, lowest first. */
export function openDialogs(session) {
  return session.execute(
    `${PAGE_HELPERS}
     return [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].map(nameOf);`,
  );
}

export function waitForDialogs(session, expected) {
  return waitFor(`the dialogs ${JSON.stringify(expected)}`, async () => {
    const names = await openDialogs(session);
    return JSON.stringify(names) === JSON.stringify(expected) ? names : null;
  });
}

/** What the desktop's clipboard holds as text. */
export function clipboardText() {
  return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { timeout: 5000 }).toString();
}

/** The innermost shown element whose whole text is `text`. */
export function byText(session, text, { timeoutMs = 8000 } = {}) {
  return waitFor(
    `the text "${text}"`,
    () =>
      session.execute(
        `${PAGE_HELPERS}
         const [text] = arguments;
         const all = [...document.body.querySelectorAll('*')].filter(
           (el) => clean(el.textContent) === text && !hidden(el));
         return all.find((el) => ![...el.children].some((child) => clean(child.textContent) === text)) || null;`,
        [text],
      ),
    { timeoutMs },
  );
}

/** Whether some shown element's whole text is `text`, right now. */
export function hasText(session, text) {
  return session.execute(
    `${PAGE_HELPERS}
     const [text] = arguments;
     return [...document.body.querySelectorAll('*')].some((el) => clean(el.textContent) === text && !hidden(el));`,
    [text],
  );
}

/**
 * Clicks a control as a person does, scrolling its list first where it lies out of sight (the
 * sidebar's folders, below many folders): the driver's own scrolling reaches the page, not a list
 * inside it, and finds the control out of reach.
 */
async function clickInView(session, element) {
  await session.execute("arguments[0].scrollIntoView({ block: 'nearest' });", [element]);
  await session.click(element);
}

export async function clickName(session, name, options) {
  await clickInView(session, await byName(session, name, options));
}

export async function clickText(session, text, options) {
  await clickInView(session, await byText(session, text, options));
}

const TOAST_REGIONS = {
  success: '[role="status"][aria-live="polite"]',
  failure: '[role="alert"][aria-live="assertive"]',
};

/**
 * The toast's message once it shows `expected` (or any message when none is given): a success in
 * the polite status region, a failure (`{ failure: true }`) in the alert region; either with
 * `{ failure: null }`.
 */
export function toastText(session, expected, { timeoutMs = 8000, failure = false } = {}) {
  const region =
    failure === null
      ? `${TOAST_REGIONS.failure}, ${TOAST_REGIONS.success}`
      : TOAST_REGIONS[failure ? 'failure' : 'success'];
  return waitFor(
    expected ? `the toast "${expected}"` : 'a toast',
    async () => {
      const text = await session.execute(
        `return [...document.querySelectorAll('${region}')]
           .map((el) => el.textContent.trim()).find(Boolean) || null;`,
      );
      if (text === null) return null;
      return expected === undefined || text === expected ? text : null;
    },
    { timeoutMs },
  );
}

/** Adds a prompt by its title through the editor; resolves to the toast that answers, either way. */
export async function addPrompt(session, title) {
  await clickName(session, 'Add Prompt');
  await session.sendKeys(await byName(session, 'Title'), title);
  await clickName(session, 'Add Prompt', { selector: '[role="dialog"] button' });
  return toastText(session, undefined, { failure: null });
}

/**
 * Waits until the window's start-up load has ended. Until then the page itself runs storage
 * commands (the one-time take-over of the browser store replaces every table), so a test that
 * sends commands of its own waits for this first.
 */
export function libraryLoaded(session) {
  return waitFor(
    'the start-up load to end',
    () =>
      session.execute(
        `return document.querySelector('main') !== null && !document.body.textContent.includes('Loading your prompts...');`,
      ),
    { timeoutMs: 15_000 },
  );
}

/**
 * Drags a file over the window, which brings up the file input that takes a drop, and returns
 * that input: files sent to it are dropped on the window.
 */
export async function imageDropTarget(session) {
  await session.execute(
    `const transfer = new DataTransfer();
     transfer.items.add(new File(['x'], 'dragged.png', { type: 'image/png' }));
     document.querySelector('main').dispatchEvent(
       new DragEvent('dragenter', { dataTransfer: transfer, bubbles: true, cancelable: true }));`,
  );
  return waitFor('the drop target', () =>
    session.execute(`return document.querySelector('main [data-drop-target] input');`),
  );
}

/** Waits for two animation frames, so a screenshot shows what the last change drew. */
export function settle(session) {
  return session.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
}

/** Where screenshots of a run go: outside the repository, kept for a person to look at. */
export const SCREENSHOT_DIR =
  process.env.LUMICRATE_SCREENSHOTS ??
  path.join(process.env.TMPDIR ?? '/tmp', 'lumicrate-screenshots');

export async function saveScreenshot(session, name) {
  await settle(session);
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  const file = path.join(SCREENSHOT_DIR, `${name}.png`);
  await writeFile(file, await session.screenshot());
  return file;
}
