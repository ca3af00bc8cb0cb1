import { Tags } from 'lucide-react';
import { useId, useState, type FormEvent } from 'react';

import type { LibraryController } from '../../library/LibraryController';
import { tagList } from '../../model/records';
import { useLibrary } from '../useLibrary';
import DialogHeader from '../widgets/DialogHeader';
import form from '../widgets/Form.module.css';
import Modal from '../widgets/Modal';
import TagsField from '../widgets/TagsField';
import styles from './BulkTagsDialog.module.css';

/**
 * Selection mode's "Add Tags…" and "Remove Tags…": one or more tags, offered from the library as
 * they are typed, added to every selected prompt or removed from each.
 */
export default function BulkTagsDialog({
  mode,
  controller,
}: {
  mode: 'add' | 'remove';
  controller: LibraryController;
}) {
  const id = useId();
  const [text, setText] = useState('');
  const selected = useLibrary(controller, (state) => state.selectedIds.size);
  const tagCounts = useLibrary(controller, (state) => controller.derived(state).tagCounts);
  const close = () => controller.close('bulkTags');
  const adding = mode === 'add';
  const ready = tagList({ tags: text }).length > 0;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (ready) void controller.changeSelectedTags(mode, text);
  };

  return (
    <Modal layer="base" dim={45} width={460} onBackdropClick={close}>
      <DialogHeader
        title={adding ? 'Add Tags' : 'Remove Tags'}
        subtitle={`${adding ? 'To' : 'From'} ${selected} selected ${selected === 1 ? 'prompt' : 'prompts'}`}
        icon={<Tags size={20} className={styles.icon} aria-hidden="true" />}
        onClose={close}
      />
      <form className={styles.body} onSubmit={submit}>
        <div>
          <label className={form.label} htmlFor={`${id}-tags`}>
            Tags
          </label>
          <TagsField
            id={`${id}-tags`}
            value={text}
            onChange={setText}
            tagCounts={tagCounts}
            placeholder="watercolor, portrait"
            autoFocus
          />
          <p className={styles.hint}>Separate several tags with commas.</p>
        </div>
        <div className={form.buttons}>
          <button type="button" className={form.secondary} onClick={close}>
            Cancel
          </button>
          <button
            type="submit"
            className={`${form.primary} ${ready ? '' : form.unready}`}
            aria-disabled={!ready}
          >
            {adding ? 'Add' : 'Remove'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
