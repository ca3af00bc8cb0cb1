import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
import App from './App';
import LoadingScreen from './LoadingScreen';

declare global {
  // React only flushes act() updates synchronously when this flag is set.
  var IS_REACT_ACT_ENVIRONMENT: boolean | undefined;
}

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

it('shows the sparkles icon above the loading message', () => {
  act(() => root.render(<LoadingScreen />));

  const status = container.querySelector('[role="status"]');
  expect(status).not.toBeNull();
  const svg = status!.querySelector('svg');
  const text = status!.querySelector('p');
  expect(svg).not.toBeNull();
  expect(svg!.getAttribute('width')).toBe('32');
  expect(svg!.getAttribute('stroke')).toBe('#c2956a');
  expect(text?.textContent).toBe('Loading your prompts...');
  // The icon must come first so it sits above the text in the column layout.
  expect(status!.firstElementChild).toBe(svg);
});

it('is what the app shows while the library is not loaded', () => {
  act(() => root.render(<LoadingScreen />));

  expect(container.textContent).toContain('Loading your prompts...');
  expect(container.querySelector('.loading-screen svg')).not.toBeNull();
});
