// The window's own look (its frame, and the background it shows before the page paints) follows
// the person's choice through the host. A page without the host has no window to tell.

import type { ThemeChoice } from '../model/theme';

export async function showWindowTheme(choice: ThemeChoice): Promise<void> {
  const bridge = (globalThis as { lumicrate?: { invoke?: unknown } }).lumicrate;
  if (typeof bridge?.invoke !== 'function') return;
  const invoke = bridge.invoke as (name: string, args: Record<string, unknown>) => Promise<unknown>;
  await invoke('set_window_theme', { theme: choice });
}
