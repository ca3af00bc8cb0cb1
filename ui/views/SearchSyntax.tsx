import * as Popover from '@radix-ui/react-popover';
import { CircleHelp } from 'lucide-react';
import { useId, useState } from 'react';

import { useOpenMenu } from './openMenus';
import { SEARCH_SYNTAX, SEARCH_SYNTAX_INTRO, SEARCH_SYNTAX_LEFT_OUT } from './searchForms';
import styles from './SearchSyntax.module.css';

/**
 * The "?" beside the search box: a small panel of the search's forms with examples. It closes
 * with Escape, a press outside it or the button, and gives the focus back to the button; while
 * it is open, the window's keys leave Escape to it.
 */
export default function SearchSyntax() {
  const [open, setOpen] = useState(false);
  const titleId = useId();
  useOpenMenu(open);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button
          type="button"
          className={styles.trigger}
          title="Search syntax"
          aria-label="Search syntax"
        >
          <CircleHelp size={16} aria-hidden="true" />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          className={styles.panel}
          side="bottom"
          align="end"
          sideOffset={6}
          collisionPadding={8}
          aria-labelledby={titleId}
        >
          <h2 id={titleId} className={styles.title}>
            Search syntax
          </h2>
          <p className={styles.note}>{SEARCH_SYNTAX_INTRO}</p>
          <dl className={styles.forms}>
            {SEARCH_SYNTAX.map(({ examples, meaning }) => (
              <div key={examples.join()} className={styles.form}>
                <dt className={styles.examples}>
                  {examples.map((example) => (
                    <code key={example}>{example}</code>
                  ))}
                </dt>
                <dd className={styles.meaning}>{meaning}</dd>
              </div>
            ))}
          </dl>
          <p className={styles.note}>{SEARCH_SYNTAX_LEFT_OUT}</p>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
