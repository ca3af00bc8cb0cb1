import { afterAll, afterEach, describe, expect, it } from 'vitest';

import { commandLineService } from '../storage/testing/commandLineService';
import type { ThemeChoice } from '../model/theme';
import { showWindowTheme } from './windowTheme';

const page = globalThis as { lumicrate?: unknown };

describe('the window theme through the host', () => {
  const service = commandLineService();
  afterEach(() => {
    delete page.lumicrate;
  });
  afterAll(() => service.dispose());

  it('sends each choice with the command the host knows, and passes its refusal on', async () => {
    page.lumicrate = { invoke: service.invoke };
    for (const choice of ['system', 'light', 'dark'] as const) {
      await expect(showWindowTheme(choice)).resolves.toBeUndefined();
    }
    await expect(showWindowTheme('sepia' as ThemeChoice)).rejects.toBe(
      '`theme` must be "system", "light" or "dark"',
    );
  });

  it('sends nothing without the host, which has no window to tell', async () => {
    // Even a name the host would refuse: nothing is there to refuse it.
    await expect(showWindowTheme('sepia' as ThemeChoice)).resolves.toBeUndefined();
  });
});
