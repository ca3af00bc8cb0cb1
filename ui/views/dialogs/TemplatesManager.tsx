import { useId, useState } from 'react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { Template } from '../../model/records';
import {
  finishTemplate,
  templateVariables,
  variableCountText,
  variableEntries,
  type TemplateForm,
  type VariableEntry,
} from '../../library/templatePlaceholders';
import form from '../widgets/Form.module.css';
import ManagerDialog from './ManagerDialog';
import { useManagerForm } from './useManagerForm';
import styles from './Manager.module.css';
import own from './TemplatesManager.module.css';

interface TemplatesManagerProps {
  templates: readonly DeepReadonly<Template>[];
  /** Resolves to whether the template was saved; the form closes only then. */
  onSave: (template: DeepReadonly<Template>) => Promise<boolean>;
  onDelete: (template: DeepReadonly<Template>) => void;
  /** Closes the manager and opens the fill-in dialog on the template. */
  onApply: (template: DeepReadonly<Template>) => void;
  onClose: () => void;
  newId: () => string;
  timestamp: () => string;
}

const EMPTY_FORM: TemplateForm = { name: '', text: '', entries: {} };
const EMPTY_ENTRY: VariableEntry = { defaultValue: '', optionsText: '' };

/** Lists, writes and deletes the templates, and hands one to the fill-in dialog. */
export default function TemplatesManager({
  templates,
  onSave,
  onDelete,
  onApply,
  onClose,
  newId,
  timestamp,
}: TemplatesManagerProps) {
  const id = useId();
  const { writing, nameField, start, cancel, save } = useManagerForm(newId, timestamp, onSave);
  const [fields, setFields] = useState<TemplateForm>(EMPTY_FORM);
  const ready = fields.name.trim() !== '' && fields.text.trim() !== '';
  const variables = templateVariables(fields.text);

  const write = (template: DeepReadonly<Template> | undefined) => {
    start(template);
    setFields(
      template === undefined
        ? EMPTY_FORM
        : { name: template.name, text: template.template, entries: variableEntries(template) },
    );
  };

  const changeEntry = (
    name: string,
    patch: Pick<VariableEntry, 'defaultValue'> | Pick<VariableEntry, 'optionsText'>,
  ) =>
    setFields((current) => {
      const entry = Object.hasOwn(current.entries, name) ? current.entries[name]! : EMPTY_ENTRY;
      const changed: VariableEntry = { ...entry, ...patch };
      return { ...current, entries: { ...current.entries, [name]: changed } };
    });
  const entryOf = (name: string) =>
    Object.hasOwn(fields.entries, name) ? fields.entries[name]! : EMPTY_ENTRY;

  const writingId = writing?.existing?.id;
  return (
    <ManagerDialog
      title="Prompt Templates"
      subtitle={'Use ' + '{variable}' + ' placeholders to create reusable prompt structures'}
      newLabel="New Template"
      emptyText="No templates yet."
      nothingText="Select a template or create a new one"
      records={templates}
      unnamed="Unnamed template"
      detailOf={(template) => variableCountText(template.template)}
      actionsOf={(template, name) => (
        <button
          type="button"
          className={own.use}
          aria-label={`Use ${name}`}
          onClick={() => onApply(template)}
        >
          Use
        </button>
      )}
      currentId={writingId}
      onWrite={write}
      onDelete={onDelete}
      onClose={onClose}
      form={
        writing === null
          ? null
          : {
              fields: (
                <>
                  <div>
                    <label className={form.label} htmlFor={`${id}-name`}>
                      Template Name
                    </label>
                    <input
                      ref={nameField}
                      id={`${id}-name`}
                      className={form.field}
                      placeholder="e.g., Product Shot, Character Portrait"
                      value={fields.name}
                      onChange={(event) => {
                        const name = event.currentTarget.value;
                        setFields((current) => ({ ...current, name }));
                      }}
                    />
                  </div>
                  <div>
                    <label className={form.label} htmlFor={`${id}-text`}>
                      Template Text
                    </label>
                    <p className={styles.hint}>
                      Wrap variable names in curly braces:{' '}
                      <code className={form.code}>{'{variable_name}'}</code>
                    </p>
                    <textarea
                      id={`${id}-text`}
                      className={`${form.field} ${own.text}`}
                      placeholder="{subject} in {art_style} style, {color_palette} color palette, highly detailed, 4:5 ratio"
                      value={fields.text}
                      onChange={(event) => {
                        const text = event.currentTarget.value;
                        setFields((current) => ({ ...current, text }));
                      }}
                    />
                  </div>
                  <p className={own.note}>
                    Add placeholders like <code className={form.code}>{'{COLOR}'}</code> in the
                    template text. Each detected variable appears below. Use Default Value to
                    prefill a field, or enter comma-separated Options such as{' '}
                    <code className={form.code}>red, blue, green</code> to show a dropdown when the
                    template is used.
                  </p>
                  {variables.length > 0 && (
                    <div className={own.variables}>
                      <p className={own.variablesHeading}>
                        Variable Defaults and Options ({variables.length})
                      </p>
                      <div className={own.variableRow} aria-hidden="true">
                        <span className={own.columnLabel}>Variable</span>
                        <span className={own.columnLabel}>Default Value</span>
                        <span className={own.columnLabel}>Options</span>
                      </div>
                      {variables.map((name) => (
                        <div key={name} className={own.variableRow}>
                          <span className={own.chip}>{name}</span>
                          <input
                            className={`${form.field} ${own.small}`}
                            aria-label={`Default value of ${name}`}
                            placeholder="Optional"
                            value={entryOf(name).defaultValue}
                            onChange={(event) =>
                              changeEntry(name, { defaultValue: event.currentTarget.value })
                            }
                          />
                          <input
                            className={`${form.field} ${own.small}`}
                            aria-label={`Options of ${name}`}
                            placeholder="Optional: red, blue, green"
                            value={entryOf(name).optionsText}
                            onChange={(event) =>
                              changeEntry(name, { optionsText: event.currentTarget.value })
                            }
                          />
                        </div>
                      ))}
                    </div>
                  )}
                </>
              ),
              saveLabel: 'Save Template',
              ready,
              onCancel: cancel,
              onSave: () =>
                void save(
                  finishTemplate(
                    fields,
                    writing.existing,
                    () => writing.fresh.id,
                    () => writing.fresh.createdAt,
                  ),
                ),
            }
      }
    />
  );
}
