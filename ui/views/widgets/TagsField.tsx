import { useId, useMemo, useState, type KeyboardEvent } from 'react';

import { completedTags, tagSuggestions } from '../../library/tagEdits';
import { useOpenMenu } from '../openMenus';
import form from './Form.module.css';
import styles from './TagsField.module.css';

interface TagsFieldProps {
  id: string;
  value: string;
  onChange: (value: string) => void;
  /** The library's tags, most used first. */
  tagCounts: readonly (readonly [string, number])[];
  placeholder?: string;
  autoFocus?: boolean;
}

/**
 * A text field of comma-separated tags that offers the library's tags for the part being typed:
 * a combobox with a list box, as assistive technology expects. The arrow keys move through the
 * list, Enter takes the tag marked, Escape closes the list and nothing else; a tag goes into the
 * text only when it is taken.
 */
export default function TagsField({
  id,
  value,
  onChange,
  tagCounts,
  placeholder,
  autoFocus,
}: TagsFieldProps) {
  const listId = useId();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const offered = useMemo(() => tagSuggestions(value, tagCounts), [value, tagCounts]);
  const shown = open && offered.length > 0;
  useOpenMenu(shown);

  const type = (text: string) => {
    onChange(text);
    setOpen(true);
    setActive(-1);
  };
  const take = (tag: string) => {
    onChange(completedTags(value, tag));
    setOpen(false);
    setActive(-1);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    const last = offered.length - 1;
    switch (event.key) {
      case 'ArrowDown':
        if (offered.length === 0) return;
        event.preventDefault();
        setOpen(true);
        setActive(shown && active < last ? active + 1 : 0);
        return;
      case 'ArrowUp':
        if (offered.length === 0) return;
        event.preventDefault();
        setOpen(true);
        setActive(shown && active > 0 ? active - 1 : last);
        return;
      case 'Enter':
        if (!shown || active < 0) return;
        event.preventDefault();
        take(offered[active] as string);
        return;
      case 'Escape':
        if (!shown) return;
        event.preventDefault();
        event.stopPropagation();
        setOpen(false);
        setActive(-1);
        return;
    }
  };

  return (
    <div className={styles.combo}>
      <input
        id={id}
        type="text"
        className={form.field}
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={shown}
        aria-controls={listId}
        aria-activedescendant={shown && active >= 0 ? `${listId}-${active}` : undefined}
        autoComplete="off"
        spellCheck={false}
        value={value}
        placeholder={placeholder}
        autoFocus={autoFocus}
        onChange={(event) => type(event.currentTarget.value)}
        onKeyDown={onKeyDown}
        onBlur={() => setOpen(false)}
      />
      <ul id={listId} role="listbox" aria-label="Tags" className={styles.list} hidden={!shown}>
        {shown &&
          offered.map((tag, index) => (
            <li
              key={tag}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === active}
              className={styles.option}
              // Taken on press, before the field loses the focus and closes the list.
              onMouseDown={(event) => {
                event.preventDefault();
                take(tag);
              }}
              onMouseMove={() => setActive(index)}
            >
              {tag}
            </li>
          ))}
      </ul>
    </div>
  );
}
