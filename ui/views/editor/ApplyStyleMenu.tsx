import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { ChevronDown, Palette } from 'lucide-react';
import { useState } from 'react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { StylePreset } from '../../model/records';
import { useOpenMenu } from '../openMenus';
import form from '../widgets/Form.module.css';
import styles from './ApplyStyleMenu.module.css';

interface ApplyStyleMenuProps {
  presets: readonly DeepReadonly<StylePreset>[];
  onApply: (preset: DeepReadonly<StylePreset>) => void;
}

/** The style presets, to append one's text to the prompt; presets apply one after another. */
export default function ApplyStyleMenu({ presets, onApply }: ApplyStyleMenuProps) {
  const [open, setOpen] = useState(false);
  useOpenMenu(open);
  return (
    <DropdownMenu.Root open={open} onOpenChange={setOpen} modal={false}>
      <DropdownMenu.Trigger asChild>
        <button type="button" className={`${form.tool} ${styles.trigger}`}>
          <Palette size={14} aria-hidden="true" />
          Apply Style
          <ChevronDown size={14} aria-hidden="true" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          className={styles.menu}
          side="bottom"
          align="end"
          sideOffset={4}
          collisionPadding={8}
        >
          {presets.map((preset) => (
            <DropdownMenu.Item
              key={preset.id}
              className={styles.entry}
              onSelect={() => onApply(preset)}
            >
              <span className={styles.name}>{preset.name}</span>
              {preset.notes ? <span className={styles.notes}>{preset.notes}</span> : null}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
