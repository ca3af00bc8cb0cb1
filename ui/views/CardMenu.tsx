import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { Copy, CopyPlus, Ellipsis, GitBranch, Pencil, Pin, Trash2 } from 'lucide-react';
import { useState, type ReactNode } from 'react';

import type { Prompt } from '../client/records';
import styles from './CardMenu.module.css';
import { useOpenMenu } from './openMenus';

export interface CardMenuActions {
  onEdit: (prompt: Prompt) => void;
  onCopy: (prompt: Prompt) => void;
  onDuplicate: (prompt: Prompt) => void;
  onCreateVariation: (prompt: Prompt) => void;
  onPin: (id: string) => void;
  onDelete: (id: string) => void;
}

interface CardMenuProps extends CardMenuActions {
  prompt: Prompt;
  /** Tells the card to draw itself above its neighbours while the menu is open. */
  onOpenChange: (open: boolean) => void;
}

/** The card's "⋯" menu: the actions that need no editor. */
export default function CardMenu({ prompt, onOpenChange, ...actions }: CardMenuProps) {
  const [open, setOpen] = useState(false);
  useOpenMenu(open);
  const changeOpen = (next: boolean) => {
    setOpen(next);
    onOpenChange(next);
  };

  return (
    <DropdownMenu.Root open={open} onOpenChange={changeOpen}>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          className={styles.trigger}
          title="More actions"
          aria-label="More actions"
          onClick={(event) => event.stopPropagation()}
        >
          <Ellipsis size={16} aria-hidden="true" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          className={styles.menu}
          side="bottom"
          align="end"
          sideOffset={4}
          collisionPadding={8}
          onClick={(event) => event.stopPropagation()}
        >
          <Entry icon={<Pencil size={15} />} onSelect={() => actions.onEdit(prompt)}>
            Edit
          </Entry>
          <Entry icon={<Copy size={15} />} onSelect={() => actions.onCopy(prompt)}>
            Copy Prompt
          </Entry>
          <Entry icon={<CopyPlus size={15} />} onSelect={() => actions.onDuplicate(prompt)}>
            Duplicate
          </Entry>
          <Entry icon={<GitBranch size={15} />} onSelect={() => actions.onCreateVariation(prompt)}>
            Create Variation
          </Entry>
          <Entry icon={<Pin size={15} />} onSelect={() => actions.onPin(prompt.id)}>
            {prompt.pinned === true ? 'Unpin' : 'Pin to top'}
          </Entry>
          <Entry danger icon={<Trash2 size={15} />} onSelect={() => actions.onDelete(prompt.id)}>
            Delete
          </Entry>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

function Entry({
  icon,
  danger = false,
  onSelect,
  children,
}: {
  icon: ReactNode;
  danger?: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <DropdownMenu.Item className={danger ? styles.danger : styles.entry} onSelect={onSelect}>
      <span className={styles.icon} aria-hidden="true">
        {icon}
      </span>
      {children}
    </DropdownMenu.Item>
  );
}
