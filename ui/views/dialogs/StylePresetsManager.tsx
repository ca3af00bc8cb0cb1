import { useId, useState } from 'react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { StylePreset } from '../../model/records';
import {
  finishStylePreset,
  stylePresetForm,
  type StylePresetForm,
} from '../../library/stylePresetForm';
import form from '../widgets/Form.module.css';
import ManagerDialog from './ManagerDialog';
import { useManagerForm } from './useManagerForm';
import styles from './Manager.module.css';

interface StylePresetsManagerProps {
  presets: readonly DeepReadonly<StylePreset>[];
  /** Resolves to whether the preset was saved; the form closes only then. */
  onSave: (preset: DeepReadonly<StylePreset>) => Promise<boolean>;
  onDelete: (preset: DeepReadonly<StylePreset>) => void;
  onClose: () => void;
  newId: () => string;
  timestamp: () => string;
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
  const { writing, nameField, start, cancel, save } = useManagerForm(newId, timestamp, onSave);
  const [fields, setFields] = useState<StylePresetForm>(stylePresetForm(undefined));
  const ready = fields.name.trim() !== '' && fields.styleText.trim() !== '';

  const write = (preset: DeepReadonly<StylePreset> | undefined) => {
    start(preset);
    setFields(stylePresetForm(preset));
  };
  const change = (patch: Partial<StylePresetForm>) =>
    setFields((current) => ({ ...current, ...patch }));

  const writingId = writing?.existing?.id;
  return (
    <ManagerDialog
      title="Style Presets"
      subtitle="Reusable style definitions you can apply to any prompt"
      newLabel="New Style Preset"
      emptyText="No style presets yet."
      nothingText="Select a preset or create a new one"
      records={presets}
      unnamed="Unnamed style preset"
      detailOf={(preset) => preset.styleText}
      currentId={writingId}
      onWrite={write}
      onDelete={onDelete}
      onClose={onClose}
      backdropCloses
      form={
        writing === null
          ? null
          : {
              fields: (
                <>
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
                    <p className={styles.hint}>
                      This text is appended to your prompt when applied.
                    </p>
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
                </>
              ),
              saveLabel: 'Save Preset',
              ready,
              onCancel: cancel,
              onSave: () => void save(finishStylePreset(fields, writing.existing, writing.fresh)),
            }
      }
    />
  );
}
