import { useEffect, useId, useRef, useState } from 'react';

import type { GraphCandidates, GraphChoice } from '../../formats/graphFields';
import {
  formChoice,
  GRAPH_FIELD_ROWS,
  graphFieldsForm,
  optionText,
  type GraphFieldsForm,
} from '../../library/graphFieldsForm';
import type { WorkingCopy } from '../../library/promptDraft';
import { useOpenMenu } from '../openMenus';
import DialogHeader from '../widgets/DialogHeader';
import form from '../widgets/Form.module.css';
import Modal from '../widgets/Modal';
import styles from './GraphFieldsDialog.module.css';

interface GraphFieldsDialogProps {
  candidates: GraphCandidates;
  /** The editor's fields as they are, which the choices open on where the graph holds them. */
  current: Pick<WorkingCopy, 'promptText' | 'negativePrompt' | 'seed' | 'modelVersion'>;
  /** Takes the fields given a value; those left at None are not in the choice. */
  onApply: (choice: GraphChoice) => void;
  onCancel: () => void;
}

/**
 * Picks the prompt's fields out of its picture's node graph, over the editor. It belongs to the
 * editor rather than to the window's table of dialogs, so it answers Escape itself: while it is
 * open the window's keys leave Escape alone, as they do for an open menu, and the editor beneath
 * stays open.
 */
export default function GraphFieldsDialog({
  candidates,
  current,
  onApply,
  onCancel,
}: GraphFieldsDialogProps) {
  const id = useId();
  const firstChoice = useRef<HTMLSelectElement>(null);
  const [choices, setChoices] = useState<GraphFieldsForm>(() =>
    graphFieldsForm(candidates, current),
  );
  const choice = formChoice(choices);
  const nothingChosen = Object.keys(choice).length === 0;
  useOpenMenu(true);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.isComposing) onCancel();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [onCancel]);

  return (
    <Modal
      layer="upper"
      dim={40}
      width={560}
      className={styles.panel}
      initialFocus={firstChoice}
      onBackdropClick={onCancel}
    >
      <DialogHeader title="Fields from graph" onClose={onCancel} />
      <div className={styles.body}>
        <p className={styles.lead}>
          Choose the node whose value each field takes; None leaves the field as it is. Pictures of
          the same workflow imported later follow this choice.
        </p>
        {GRAPH_FIELD_ROWS.map(({ name, label, list }, index) => {
          const fields = candidates[list];
          return (
            <div key={name}>
              <label className={form.label} htmlFor={`${id}-${name}`}>
                {label}
              </label>
              <select
                ref={index === 0 ? firstChoice : undefined}
                id={`${id}-${name}`}
                className={form.field}
                value={choices[name]}
                onChange={(event) => {
                  const key = event.currentTarget.value;
                  setChoices((before) => ({ ...before, [name]: key }));
                }}
              >
                <option value="">None</option>
                {fields.map((field) => (
                  <option key={field.key} value={field.key}>
                    {optionText(field, fields)}
                  </option>
                ))}
              </select>
            </div>
          );
        })}
      </div>
      <div className={styles.footer}>
        <button type="button" className={form.secondary} onClick={onCancel}>
          Cancel
        </button>
        {/* With every field at None there is nothing to apply, nor a choice worth remembering. */}
        <button
          type="button"
          className={`${form.primary} ${nothingChosen ? form.unready : ''}`}
          disabled={nothingChosen}
          onClick={() => onApply(choice)}
        >
          Apply
        </button>
      </div>
    </Modal>
  );
}
