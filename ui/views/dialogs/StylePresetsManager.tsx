import { useEffect, useId, useRef, useState } from 'react';

import type { StylePreset } from '../../client/records';
import {
  finishStylePreset,
  stylePresetForm,
  type StylePresetForm,
} from '../../library/stylePresetForm';
import form from '../widgets/Form.module.css';
import ManagerDialog from './ManagerDialog';
import styles from './Manager.module.css';

interface StylePresetsManagerProps {
  presets: readonly StylePreset[];
  /** Resolves to whether the preset was saved; the form closes only then. */
  onSave: (preset: StylePreset) => Promise<boolean>;
  onDelete: (preset: StylePreset) => void;
  onClose: () => void;
  newId: () => string;
  timestamp: () => string;
}

/** The preset being written: a stored one, or a new one with the id and time it will take. */
interface Writing {
  existing: StylePreset | undefined;
  fresh: { id: string; createdAt: string };
}

/** Lists, writes and deletes the style presets. */
export default function StylePresetsManager({
  presets,
  onSave,
  onDelete,
  onClose,
  newId,
  timestamp,
}: StylePresetsManagerProps) {
  const id = useId();
  const nameField = useRef<HTMLInputElement>(null);
  const [writing, setWriting] = useState<Writing | null>(null);
  const [fields, setFields] = useState<StylePresetForm>(stylePresetForm(undefined));
  const saving = useRef(false);
  const ready = fields.name.trim() !== '' && fields.styleText.trim() !== '';

  const write = (preset: StylePreset | undefined) => {
    // A new preset's id is made once per form, so a retry never adds it twice.
    setWriting({ existing: preset, fresh: { id: newId(), createdAt: timestamp() } });
    setFields(stylePresetForm(preset));
  };
  // The name field takes the focus whenever a form opens.
  useEffect(() => {
    if (writing !== null) nameField.current?.focus();
  }, [writing]);
  const change = (patch: Partial<StylePresetForm>) =>
    setFields((current) => ({ ...current, ...patch }));

  const save = async () => {
    if (writing === null || saving.current) return;
    const record = finishStylePreset(fields, writing.existing, writing.fresh);
    if (record === undefined) return;
    saving.current = true;
    try {
      if (await onSave(record)) setWriting(null);
    } finally {
      saving.current = false;
    }
  };

  const writingId = writing?.existing?.id;
  return (
    <ManagerDialog
      title="Style Presets"
      subtitle="Reusable style definitions you can apply to any prompt"
      newLabel="New Style Preset"
      emptyText="No style presets yet."
      nothingText="Select a preset or create a new one"
      records={presets}
      detailOf={(preset) => preset.styleText}
      currentId={writingId}
      onWrite={write}
      onDelete={onDelete}
      onClose={onClose}
      backdropCloses
      form={
        writing === null ? null : (
          <div className={styles.form}>
            <div>
              <label className={form.label} htmlFor={`${id}-name`}>
                Style Name
              </label>
              <input
                ref={nameField}
                id={`${id}-name`}
                className={form.field}
                placeholder="e.g., Intricate Pastoral Watercolor"
                value={fields.name}
                onChange={(event) => change({ name: event.currentTarget.value })}
              />
            </div>
            <div>
              <label className={form.label} htmlFor={`${id}-text`}>
                Style Text
              </label>
              <p className={styles.hint}>This text is appended to your prompt when applied.</p>
              <textarea
                id={`${id}-text`}
                className={`${form.field} ${styles.text}`}
                placeholder="intricate watercolor illustration, delicate linework, soft pastel tones, vintage botanical style"
                value={fields.styleText}
                onChange={(event) => change({ styleText: event.currentTarget.value })}
              />
            </div>
            <div>
              <label className={form.label} htmlFor={`${id}-notes`}>
                Notes (optional)
              </label>
              <input
                id={`${id}-notes`}
                className={form.field}
                placeholder="Works best for botanical and nature themes"
                value={fields.notes}
                onChange={(event) => change({ notes: event.currentTarget.value })}
              />
            </div>
            <div className={form.buttons}>
              <button type="button" className={form.secondary} onClick={() => setWriting(null)}>
                Cancel
              </button>
              <button
                type="button"
                className={`${form.primary} ${ready ? '' : form.unready}`}
                aria-disabled={!ready}
                onClick={() => void save()}
              >
                Save Preset
              </button>
            </div>
          </div>
        )
      }
    />
  );
}
