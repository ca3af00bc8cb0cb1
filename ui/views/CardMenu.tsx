import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { Copy, CopyPlus, Ellipsis, GitBranch, Pencil, Pin, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';

import type { DeepReadonly } from '../model/deepReadonly';
import type { Prompt } from '../model/records';
import styles from './CardMenu.module.css';
import { useOpenMenu } from './openMenus';

export interface CardMenuActions {
  onEdit: (prompt: DeepReadonly<Prompt>) => void;
  onCopy: (prompt: DeepReadonly<Prompt>) => void;
  onDuplicate: (prompt: DeepReadonly<Prompt>) => void;
  onCreateVariation: (prompt: DeepReadonly<Prompt>) => void;
  onPin: (id: string) => void;
  onDelete: (id: string) => void;
}

interface CardMenuProps extends CardMenuActions {
  prompt: DeepReadonly<Prompt>;
  /** Tells the card to draw itself above its neighbours while the menu is open. */
  onOpenChange: (open: boolean) => void;
}

/**
 * The card's "⋯" menu: the actions that need no editor. The menu itself is made only while it
 * is open: a grid shows dozens of cards and redraws them as the search changes, and a closed
 * menu of each would cost more than the rest of its card.
 */
export default function CardMenu({ prompt, onOpenChange, ...actions }: CardMenuProps) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const giveFocusBack = useRef(false);
  useOpenMenu(open);

  const changeOpen = (next: boolean) => {
    setOpen(next);
    onOpenChange(next);
  };

  // The closed menu's button replaces the open one's; the focus comes back to it.
  useEffect(() => {
    if (!open && giveFocusBack.current) {
      giveFocusBack.current = false;
      trigger.current?.focus();
    }
  }, [open]);

  const button = (
    <button
      ref={trigger}
      type="button"
      className={styles.trigger}
      title="More actions"
      aria-label="More actions"
      aria-haspopup="menu"
      aria-expanded={open}
      onClick={(event) => {
        event.stopPropagation();
        if (!open) changeOpen(true);
      }}
      onKeyDown={(event) => {
        if (!open && (event.key === 'ArrowDown' || event.key === 'Enter' || event.key === ' ')) {
          event.preventDefault();
          event.stopPropagation();
          changeOpen(true);
        }
      }}
    >
      <Ellipsis size={16} aria-hidden="true" />
    </button>
  );
  if (!open) return button;

  return (
    // Not modal: a modal menu hides the rest of the window from assistive technology while its
    // buttons stay in the page. As a modal menu does, a press outside only closes it.
    <DropdownMenu.Root open onOpenChange={changeOpen} modal={false}>
      <DropdownMenu.Trigger asChild>{button}</DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          className={styles.menu}
          side="bottom"
          align="end"
          sideOffset={4}
          collisionPadding={8}
          onClick={(event) => event.stopPropagation()}
          onPointerDownOutside={swallowClickThrough}
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            giveFocusBack.current = true;
          }}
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

/**
 * Keeps the click of a press that closed the menu from reaching what lies under the pointer (a
 * card would open its editor). The click follows the release at once, if it comes at all.
 */
function swallowClickThrough(): void {
  const swallow = (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
  };
  document.addEventListener('click', swallow, { capture: true, once: true });
  document.addEventListener(
    'pointerup',
    () => setTimeout(() => document.removeEventListener('click', swallow, { capture: true })),
    { capture: true, once: true },
  );
}
