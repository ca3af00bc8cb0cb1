import { ChevronRight, Sparkles } from 'lucide-react';
import { useState, type ReactNode } from 'react';

import DialogHeader from '../widgets/DialogHeader';
import form from '../widgets/Form.module.css';
import Modal from '../widgets/Modal';
import { HELP_SECTIONS, textRuns, type HelpBlock, type HelpSectionId } from './helpSections';
import styles from './HelpDialog.module.css';

interface HelpDialogProps {
  /** The application's version, shown after the section title when given. */
  version?: string;
  onClose: () => void;
}

/**
 * The built-in user guide: the sections listed at the left, the one chosen shown at the right.
 * It changes nothing, and opens on "Getting Started" every time since it is unmounted when closed.
 */
export default function HelpDialog({ version, onClose }: HelpDialogProps) {
  const [shownId, setShownId] = useState<HelpSectionId>('start');
  const shown = HELP_SECTIONS.find((section) => section.id === shownId) ?? HELP_SECTIONS[0]!;

  return (
    <Modal layer="base" dim={45} width={820} className={styles.panel} onBackdropClick={onClose}>
      <DialogHeader
        title="Help & Documentation"
        subtitle={shown.title + (version ? ` · v${version}` : '')}
        onClose={onClose}
      />
      <div className={styles.columns}>
        <nav className={styles.list} aria-label="Help sections">
          {HELP_SECTIONS.map(({ id, title, icon: Icon }) => (
            <button
              key={id}
              type="button"
              className={id === shownId ? styles.shown : styles.section}
              aria-current={id === shownId ? 'true' : undefined}
              onClick={() => setShownId(id)}
            >
              <Icon size={14} aria-hidden="true" />
              {title}
            </button>
          ))}
        </nav>
        {/* Keyed by section, so a newly chosen section starts scrolled to its top. */}
        <section key={shown.id} className={styles.pane} aria-label={shown.title}>
          {grouped(shown.blocks).map((group, index) =>
            Array.isArray(group) ? (
              <ul key={index} className={styles.items}>
                {group.map((block, at) => (
                  <li key={at} className={styles.item}>
                    <ChevronRight size={14} className={styles.chevron} aria-hidden="true" />
                    <span>
                      {block.lead !== undefined && (
                        <>
                          <strong>{block.lead}</strong>
                          {' — '}
                        </>
                      )}
                      <Marked text={block.text} />
                    </span>
                  </li>
                ))}
              </ul>
            ) : (
              <Block key={index} block={group} />
            ),
          )}
        </section>
      </div>
    </Modal>
  );
}

type Item = Extract<HelpBlock, { kind: 'item' }>;
type Single = Exclude<HelpBlock, Item>;

/** The blocks with each run of consecutive items gathered into one list. */
function grouped(blocks: readonly HelpBlock[]): (Single | Item[])[] {
  const groups: (Single | Item[])[] = [];
  for (const block of blocks) {
    const last = groups[groups.length - 1];
    if (block.kind !== 'item') groups.push(block);
    else if (Array.isArray(last)) last.push(block);
    else groups.push([block]);
  }
  return groups;
}

function Block({ block }: { block: Single }): ReactNode {
  switch (block.kind) {
    case 'intro':
      return (
        <p className={styles.intro}>
          <Marked text={block.text} />
        </p>
      );
    case 'heading':
      return <h3 className={styles.heading}>{block.text}</h3>;
    case 'tip':
      return (
        <div className={styles.tip}>
          <Sparkles size={15} className={styles.tipIcon} aria-hidden="true" />
          <p>
            <Marked text={block.text} />
          </p>
        </div>
      );
    case 'key':
      return (
        <div className={styles.keyRow}>
          <kbd className={styles.key}>{block.key}</kbd>
          <span>
            <Marked text={block.text} />
          </span>
        </div>
      );
    case 'note':
      return (
        <p className={styles.note}>
          <Marked text={block.text} />
        </p>
      );
  }
}

function Marked({ text }: { text: string }) {
  return textRuns(text).map((run, index) =>
    run.mark === 'bold' ? (
      <strong key={index}>{run.text}</strong>
    ) : run.mark === 'code' ? (
      <code key={index} className={form.code}>
        {run.text}
      </code>
    ) : (
      run.text
    ),
  );
}
