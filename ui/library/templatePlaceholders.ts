// The rules of template placeholders: finding the variables of a template text, filling them in,
// the choices and starting value of a variable in the fill-in dialog, and the record the
// templates manager saves. A placeholder is "{" then one or more characters other than "}" then
// "}", the inner characters exactly as written being the variable's name.

import type { DeepReadonly } from '../model/deepReadonly';
import type { Template, TemplateVariable } from '../model/records';

const PLACEHOLDER = /\{([^}]+)\}/g;

/** The distinct variable names of a text, in the order of their first appearance. */
export function templateVariables(text: string): string[] {
  return [...new Set(Array.from(text.matchAll(PLACEHOLDER), (match) => match[1]!))];
}

/**
 * The text with each placeholder replaced by its variable's value; a placeholder whose value is
 * empty (or not given) stays as it stands. A value is put in as it is, braces included: the
 * result is never scanned again.
 */
export function renderTemplate(text: string, values: Readonly<Record<string, string>>): string {
  return text.replace(PLACEHOLDER, (placeholder, name: string) => {
    const value = Object.hasOwn(values, name) ? values[name] : undefined;
    return value ? value : placeholder;
  });
}

/** The settings of a variable, when the template holds them (an import may lack them). */
export function variableOf(
  template: DeepReadonly<Template>,
  name: string,
): DeepReadonly<TemplateVariable> | undefined {
  const variables = template.variables;
  return variables !== undefined && Object.hasOwn(variables, name) ? variables[name] : undefined;
}

/** The choice list of a variable: its non-empty options, its default first when not among them. */
export function variableChoices(variable: DeepReadonly<TemplateVariable> | undefined): string[] {
  const options = (variable?.options ?? []).filter((option) => option !== '');
  const fallback = variable?.defaultValue ?? '';
  return fallback !== '' && !options.includes(fallback) ? [fallback, ...options] : options;
}

/** The value a variable starts with: its default, else its first non-empty option, else empty. */
export function initialValue(variable: DeepReadonly<TemplateVariable> | undefined): string {
  if (variable?.defaultValue) return variable.defaultValue;
  return (variable?.options ?? []).find((option) => option !== '') ?? '';
}

/** A variable's name as its label and placeholder show it: every underscore a blank. */
export function spacedName(name: string): string {
  return name.replaceAll('_', ' ');
}

/** "0 variables", "1 variable", "2 variables". */
export function variableCountText(text: string): string {
  const count = templateVariables(text).length;
  return `${count} variable${count === 1 ? '' : 's'}`;
}

/** What the manager holds for one variable while a template is written. */
export interface VariableEntry {
  defaultValue: string;
  optionsText: string;
}

/** The editing entry of a stored variable. */
export function variableEntry(
  variable: (DeepReadonly<TemplateVariable> & { readonly optionsText?: unknown }) | undefined,
): VariableEntry {
  const optionsText =
    typeof variable?.optionsText === 'string'
      ? variable.optionsText
      : (variable?.options ?? []).join(', ');
  return { defaultValue: variable?.defaultValue ?? '', optionsText };
}

/** The editing entries of a stored template's variables, by name. */
export function variableEntries(template: DeepReadonly<Template>): Record<string, VariableEntry> {
  return Object.fromEntries(
    Object.keys(template.variables ?? {}).map((name) => [
      name,
      variableEntry(variableOf(template, name)),
    ]),
  );
}

export interface TemplateForm {
  name: string;
  text: string;
  /** Kept for every name typed so far, so a placeholder removed and typed again keeps its own. */
  entries: Readonly<Record<string, VariableEntry>>;
}

/**
 * The record the manager saves from its form, or undefined when the name or the text is blank.
 * Only the variables the text holds are saved; `existing` is the template being written, whose
 * id and creation time are kept.
 */
export function finishTemplate(
  form: TemplateForm,
  existing: DeepReadonly<Template> | undefined,
  newId: () => string,
  now: () => string,
): DeepReadonly<Template> | undefined {
  const name = form.name.trim();
  const text = form.text.trim();
  if (name === '' || text === '') return undefined;
  const variables = Object.fromEntries(
    templateVariables(text).map((variable) => {
      const entry = Object.hasOwn(form.entries, variable) ? form.entries[variable] : undefined;
      return [
        variable,
        {
          defaultValue: (entry?.defaultValue ?? '').trim(),
          options: (entry?.optionsText ?? '')
            .split(',')
            .map((option) => option.trim())
            .filter((option) => option !== ''),
        },
      ];
    }),
  );
  return {
    ...existing,
    id: existing?.id ?? newId(),
    name,
    template: text,
    variables,
    createdAt: existing?.createdAt ?? now(),
  };
}
