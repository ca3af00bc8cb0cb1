// The look the person chose: follow the desktop, or always light, or always dark. Stored as the
// "theme" preference, which the host also reads before its window shows.

const THEME_CHOICES = ['system', 'light', 'dark'] as const;
export type ThemeChoice = (typeof THEME_CHOICES)[number];

/** A stored value as a choice: System when there is none or it names none this version knows. */
export function restoreTheme(value: unknown): ThemeChoice {
  return THEME_CHOICES.find((choice) => choice === value) ?? 'system';
}
