import { render, screen } from '@testing-library/react';
import { expect, it } from 'vitest';

import LoadingScreen from './LoadingScreen';

it('shows the sparkles icon above the loading message', () => {
  render(<LoadingScreen />);
  const status = screen.getByRole('status');
  const icon = status.querySelector('svg');
  expect(icon?.getAttribute('width')).toBe('32');
  // Drawn in the current colour, which the stylesheet sets to the accent token.
  expect(icon?.getAttribute('stroke')).toBe('currentColor');
  expect(icon?.getAttribute('class')).toContain('loading-screen__icon');
  expect(status.querySelector('p')?.textContent).toBe('Loading your prompts...');
  // The icon comes first, so it sits above the text in the column layout.
  expect(status.firstElementChild).toBe(icon);
});
