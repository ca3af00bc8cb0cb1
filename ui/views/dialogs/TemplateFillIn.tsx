import { Copy, Sparkles } from 'lucide-react';
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { Template } from '../../model/records';
import {
  initialValue,
  renderTemplate,
  spacedName,
  templateVariables,
  variableChoices,
  variableOf,
} from '../../library/templatePlaceholders';
import DialogHeader from '../widgets/DialogHeader';
import Modal from '../widgets/Modal';
import form from '../widgets/Form.module.css';
import styles from './TemplateFillIn.module.css';

interface TemplateFillInProps {
  template: DeepReadonly<Template>;
  /** Opens the prompt editor on a new prompt with this title and text. */
  onApply: (prompt: { title: string; promptText: string }) => void;
  onClose: () => void;
  /** Writes the clipboard and tells the user whether it worked. */
  copyText: (text: string) => Promise<boolean>;
}

/**
 * A choice list closes this long after its field lost the focus, so that a press on one of its
 * choices (which takes the focus away first) still lands.
 */
const CLOSE_DELAY_MS = 120;

/** Fills in a template's variables, previews the result, and copies it or makes a prompt of it. */
export default function TemplateFillIn({
  template,
  onApply,
  onClose,
  copyText,
}: TemplateFillInProps) {
  const id = useId();
  const variables = templateVariables(template.template);
  const [values, setValues] = useState<Record<string, string>>(() =>
    Object.fromEntries(variables.map((name) => [name, initialValue(variableOf(template, name))])),
  );
  const [openList, setOpenList] = useState<string | null>(null);
  const result = renderTemplate(template.template, values);
  const setValue = (name: string, value: string) =>
    setValues((current) => ({ ...current, [name]: value }));

  return (
    <Modal layer="upper" dim={50} width={560}>
      <DialogHeader title="Use Template" subtitle={template.name} onClose={onClose} />
      <div className={styles.body}>
        {variables.length === 0 ? (
          <p className={styles.lead}>This template has no variables and will be used as-is.</p>
        ) : (
          <>
            <p className={styles.lead}>Fill in each variable to generate your prompt:</p>
            {variables.map((name) => (
              <VariableField
                key={name}
                name={name}
                value={values[name] ?? ''}
                choices={variableChoices(variableOf(template, name))}
                listOpen={openList === name}
                onChange={(value) => setValue(name, value)}
                onOpenList={() => setOpenList(name)}
                onCloseList={() => setOpenList((current) => (current === name ? null : current))}
              />
            ))}
          </>
        )}
        <section className={styles.preview} aria-labelledby={`${id}-preview`}>
          <p id={`${id}-preview`} className={form.label}>
            Preview
          </p>
          <p className={styles.previewText}>{result}</p>
        </section>
      </div>
      <div className={styles.footer}>
        <button type="button" className={form.secondary} onClick={() => void copyText(result)}>
          <Copy size={15} aria-hidden="true" /> Copy Prompt
        </button>
        <button
          type="button"
          className={form.accent}
          onClick={() => onApply({ title: template.name, promptText: result })}
        >
          <Sparkles size={15} aria-hidden="true" /> Create Prompt
        </button>
      </div>
    </Modal>
  );
}

interface VariableFieldProps {
  name: string;
  value: string;
  choices: readonly string[];
  listOpen: boolean;
  onChange: (value: string) => void;
  onOpenList: () => void;
  onCloseList: () => void;
}

/**
 * One variable's field. With choices it is a combobox: the list opens whenever the field takes
 * the focus; the arrow keys walk it and Enter takes the choice, and typing stays free.
 */
function VariableField({
  name,
  value,
  choices,
  listOpen,
  onChange,
  onOpenList,
  onCloseList,
}: VariableFieldProps) {
  const id = useId();
  const [active, setActive] = useState(-1);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  const hasList = choices.length > 0;
  const shown = hasList && listOpen;

  const open = () => {
    clearTimeout(closeTimer.current);
    setActive(choices.indexOf(value));
    onOpenList();
  };
  const pick = (choice: string) => {
    onChange(choice);
    onCloseList();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!hasList) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!shown) return open();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setActive((current) => (current + step + choices.length) % choices.length);
    } else if (event.key === 'Enter' && shown && active >= 0) {
      event.preventDefault();
      pick(choices[active]!);
    }
  };

  const label = spacedName(name);
  return (
    <div className={styles.variable}>
      <label className={form.label} htmlFor={`${id}-field`}>
        {label}
      </label>
      <input
        id={`${id}-field`}
        className={form.field}
        placeholder={`Enter ${label}...`}
        value={value}
        autoComplete="off"
        onChange={(event) => onChange(event.currentTarget.value)}
        onKeyDown={onKeyDown}
        {...(hasList && {
          role: 'combobox',
          'aria-expanded': shown,
          'aria-controls': `${id}-list`,
          'aria-autocomplete': 'list' as const,
          'aria-activedescendant': shown && active >= 0 ? `${id}-choice-${active}` : undefined,
          onFocus: open,
          onClick: () => {
            if (!listOpen) open();
          },
          onBlur: () => {
            closeTimer.current = setTimeout(onCloseList, CLOSE_DELAY_MS);
          },
        })}
      />
      {shown && (
        <ul id={`${id}-list`} role="listbox" aria-label={label} className={styles.choices}>
          {choices.map((choice, index) => (
            <li
              key={choice}
              id={`${id}-choice-${index}`}
              role="option"
              aria-selected={choice === value}
              className={`${styles.choice} ${choice === value ? styles.current : ''} ${
                index === active ? styles.active : ''
              }`}
              // Pressing keeps the focus in the field; the choice is taken at once.
              onMouseDown={(event) => {
                event.preventDefault();
                pick(choice);
              }}
            >
              {choice}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
