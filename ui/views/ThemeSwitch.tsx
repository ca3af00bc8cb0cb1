import { Monitor, Moon, Sun } from 'lucide-react';

import type { ThemeChoice } from '../model/theme';
import styles from './ThemeSwitch.module.css';
import { useController, useLibrary } from './useLibrary';

const OPTIONS = [
  ['system', 'System', Monitor],
  ['light', 'Light', Sun],
  ['dark', 'Dark', Moon],
] as const satisfies readonly (readonly [ThemeChoice, string, unknown])[];

/** The sidebar's choice of look: three joined buttons, the chosen one pressed. */
export default function ThemeSwitch() {
  const controller = useController();
  const theme = useLibrary(controller, (state) => state.theme);
  return (
    <div className={styles.switch} role="group" aria-label="Theme">
      {OPTIONS.map(([choice, label, Icon]) => (
        <button
          key={choice}
          type="button"
          className={theme === choice ? styles.chosen : styles.option}
          aria-pressed={theme === choice}
          onClick={() => controller.setTheme(choice)}
        >
          <Icon size={14} aria-hidden="true" />
          {label}
        </button>
      ))}
    </div>
  );
}
