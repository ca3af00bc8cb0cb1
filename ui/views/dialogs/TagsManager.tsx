import { Pencil, Tags, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';

import type { LibraryController } from '../../library/LibraryController';
import { tagNameProblem, type TagOrder } from '../../library/tagEdits';
import { useOpenMenu } from '../openMenus';
import { useLibrary } from '../useLibrary';
import DialogHeader from '../widgets/DialogHeader';
import form from '../widgets/Form.module.css';
import Modal from '../widgets/Modal';
import styles from './TagsManager.module.css';

const ORDERS: readonly [TagOrder, string][] = [
  ['count', 'Count'],
  ['name', 'Name'],
];

/** Every tag of the library with its prompt count; each can be renamed, merged or deleted. */
export default function TagsManager({ controller }: { controller: LibraryController }) {
  // Drawn again whenever the prompts change, so the counts follow every rename.
  useLibrary(controller, (state) => state.prompts);
  const [order, setOrder] = useState<TagOrder>('count');
  const [filter, setFilter] = useState('');
  const [editing, setEditing] = useState<string | null>(null);
  const [focusAfter, setFocusAfter] = useState<string | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const filterField = useRef<HTMLInputElement>(null);
  const asking = useLibrary(controller, (state) => state.pendingTagChange !== null);
  const tags = controller.listTags(order, filter);
  const close = () => controller.close('tagsManager');

  // After a rename the focus goes to the tag's row under its new name, where the keyboard was.
  useEffect(() => {
    if (focusAfter === null) return;
    const button = [...(list.current?.querySelectorAll('button') ?? [])].find(
      (candidate) => candidate.dataset['tag'] === focusAfter,
    );
    button?.focus();
    setFocusAfter(null);
  }, [focusAfter, tags]);

  // The row a merge or a deletion asked about is gone once answered: the keyboard goes on from
  // the filter rather than from nowhere. The question gives the focus back once it has gone, a
  // turn later.
  useEffect(() => {
    if (asking) return;
    const timer = setTimeout(() => {
      const focused = document.activeElement;
      if (focused === null || focused === document.body) filterField.current?.focus();
    });
    return () => clearTimeout(timer);
  }, [asking]);

  return (
    <Modal layer="base" dim={45} width={560} onBackdropClick={close}>
      <DialogHeader
        title="Tags"
        subtitle={`${tags.length} ${tags.length === 1 ? 'tag' : 'tags'}${filter.trim() === '' ? '' : ' shown'}`}
        icon={<Tags size={20} className={styles.icon} aria-hidden="true" />}
        onClose={close}
      />
      <div className={styles.body}>
        <div className={styles.toolbar}>
          <input
            ref={filterField}
            type="search"
            className={`${form.field} ${styles.filter}`}
            aria-label="Filter tags"
            placeholder="Filter tags…"
            value={filter}
            onChange={(event) => setFilter(event.currentTarget.value)}
          />
          <div className={styles.orders} role="group" aria-label="Sort by">
            {ORDERS.map(([value, label]) => (
              <button
                key={value}
                type="button"
                className={styles.order}
                aria-pressed={order === value}
                onClick={() => setOrder(value)}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
        {tags.length === 0 ? (
          <p className={styles.nothing}>{filter.trim() === '' ? 'No tags yet' : 'No tags match'}</p>
        ) : (
          <ul ref={list} className={styles.list} aria-label="Tags">
            {tags.map(([tag, count]) =>
              editing === tag ? (
                <RenameRow
                  key={tag}
                  tag={tag}
                  onRename={async (name) => {
                    const renamed = await controller.renameTag(tag, name);
                    if (!renamed) return;
                    setEditing(null);
                    setFocusAfter(name.trim());
                  }}
                  onCancel={() => {
                    setEditing(null);
                    setFocusAfter(tag);
                  }}
                />
              ) : (
                <li key={tag} className={styles.row}>
                  <span className={styles.name}>{tag}</span>
                  <span className={styles.count}>
                    {count} {count === 1 ? 'prompt' : 'prompts'}
                  </span>
                  <button
                    type="button"
                    className={styles.action}
                    data-tag={tag}
                    title="Rename"
                    aria-label={`Rename ${tag}`}
                    onClick={() => setEditing(tag)}
                  >
                    <Pencil size={15} aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className={`${styles.action} ${styles.delete}`}
                    title="Delete"
                    aria-label={`Delete ${tag}`}
                    onClick={() => controller.askToRemoveTag(tag)}
                  >
                    <Trash2 size={15} aria-hidden="true" />
                  </button>
                </li>
              ),
            )}
          </ul>
        )}
      </div>
    </Modal>
  );
}

/**
 * A tag's row while it is renamed: the new name, saved with Enter or "Rename". Escape ends the
 * rename and leaves the dialog open, so the row counts as an open menu for the window's keys.
 */
function RenameRow({
  tag,
  onRename,
  onCancel,
}: {
  tag: string;
  onRename: (name: string) => Promise<void>;
  onCancel: () => void;
}) {
  const [name, setName] = useState(tag);
  const [tried, setTried] = useState(false);
  useOpenMenu(true);
  const problem = tagNameProblem(name);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setTried(true);
    if (problem === null) void onRename(name);
  };

  return (
    <li className={`${styles.row} ${styles.editing}`}>
      <form className={styles.renameForm} onSubmit={submit}>
        <input
          className={`${form.field} ${styles.renameField}`}
          aria-label={`New name for ${tag}`}
          aria-invalid={tried && problem !== null}
          value={name}
          // The row appears in place of the button that asked for it; the name is what comes next.
          autoFocus
          onFocus={(event) => event.currentTarget.select()}
          onChange={(event) => setName(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Escape' || event.nativeEvent.isComposing) return;
            event.preventDefault();
            onCancel();
          }}
        />
        <button type="submit" className={form.small}>
          Rename
        </button>
        <button type="button" className={form.small} onClick={onCancel}>
          Cancel
        </button>
      </form>
      {tried && problem !== null && (
        <p className={styles.problem} role="alert">
          {problem}
        </p>
      )}
    </li>
  );
}
