import { useId } from 'react';

import form from '../widgets/Form.module.css';

interface ChoiceProps {
  label: string;
  /** The value chosen; null or '' is the empty entry. */
  value: string | number | null;
  /** The first entry, for no value ("Auto", "Uncategorized", ...). */
  emptyLabel: string;
  /** Each option's value and text, in the order shown. */
  options: readonly (readonly [string | number, string])[];
  /** The chosen value as text; '' for the empty entry. */
  onChange: (value: string) => void;
  className?: string;
}

/**
 * A labelled drop-down. A stored value that is not among the options (from an import) is
 * shown as it is rather than as a wrong choice.
 */
export default function Choice({
  label,
  value,
  emptyLabel,
  options,
  onChange,
  className,
}: ChoiceProps) {
  const id = useId();
  const current = value === null ? '' : String(value);
  const known = current === '' || options.some(([option]) => String(option) === current);
  return (
    <div className={className}>
      <label className={form.label} htmlFor={id}>
        {label}
      </label>
      <select
        id={id}
        className={form.field}
        value={current}
        onChange={(event) => onChange(event.currentTarget.value)}
      >
        <option value="">{emptyLabel}</option>
        {!known && <option value={current}>{current}</option>}
        {options.map(([option, text]) => (
          <option key={option} value={String(option)}>
            {text}
          </option>
        ))}
      </select>
    </div>
  );
}
