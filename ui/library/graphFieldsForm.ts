// The form in which a person picks a prompt's fields out of its picture's node graph: one choice
// for each field among the graph's values, what the form starts with, and what a choice puts
// into the editor's working copy. Pure, so the rules are tested without a window.

import {
  chosenFields,
  firstLine,
  type GraphCandidates,
  type GraphChoice,
  type GraphField,
} from '../formats/graphFields';
import type { WorkingCopy } from './promptDraft';

type GraphFieldName = keyof GraphChoice;

/** The working copy's fields a graph can fill. */
type FilledFields = Pick<WorkingCopy, 'promptText' | 'negativePrompt' | 'seed' | 'modelVersion'>;

interface GraphFieldRow {
  name: GraphFieldName;
  label: string;
  /** The list of the graph's values the field is chosen from. */
  list: 'texts' | 'seeds' | 'models';
}

/** The form's rows, in the order the editor shows the fields. */
export const GRAPH_FIELD_ROWS: readonly GraphFieldRow[] = [
  { name: 'prompt', label: 'Prompt', list: 'texts' },
  { name: 'negativePrompt', label: 'Negative prompt', list: 'texts' },
  { name: 'seed', label: 'Seed', list: 'seeds' },
  { name: 'model', label: 'Model', list: 'models' },
];

/** The field key chosen for each row; '' for none, which leaves the field as it is. */
export type GraphFieldsForm = Record<GraphFieldName, string>;

const same = (value: string, current: string) => current.trim() !== '' && value === current.trim();

/** A seed a record holds: a whole number a double keeps exactly (as on import). */
function seedNumber(text: string): number | null {
  const seed = Number(text);
  return Number.isSafeInteger(seed) ? seed : null;
}

/**
 * The form as it opens: each field on the first of the graph's values that equals what the
 * field holds now, so a prompt imported from this picture shows what the import took; a field
 * that matches none (the tracer joined two texts, say) starts on none.
 */
export function graphFieldsForm(candidates: GraphCandidates, copy: FilledFields): GraphFieldsForm {
  const key = (fields: readonly GraphField[], matches: (field: GraphField) => boolean) =>
    fields.find(matches)?.key ?? '';
  return {
    prompt: key(candidates.texts, (field) => same(field.value, copy.promptText)),
    negativePrompt: key(candidates.texts, (field) => same(field.value, copy.negativePrompt)),
    seed: key(
      candidates.seeds,
      (field) => copy.seed !== null && seedNumber(field.value) === copy.seed,
    ),
    model: key(candidates.models, (field) => same(field.value.trim(), copy.modelVersion)),
  };
}

/** The choice the form makes: only the fields given a value, as imports are to follow it. */
export function formChoice(form: GraphFieldsForm): GraphChoice {
  const choice: GraphChoice = {};
  for (const { name } of GRAPH_FIELD_ROWS) if (form[name] !== '') choice[name] = form[name];
  return choice;
}

/**
 * The working copy's fields the choice fills. A seed too large for a number to hold exactly
 * leaves the seed empty, as the import that follows this choice would.
 */
export function choiceFills(
  candidates: GraphCandidates,
  choice: GraphChoice,
): Partial<FilledFields> {
  const chosen = chosenFields(candidates, choice);
  const fills: Partial<FilledFields> = {};
  if (chosen.prompt !== undefined) fills.promptText = chosen.prompt;
  if (chosen.negativePrompt !== undefined) fills.negativePrompt = chosen.negativePrompt;
  if (chosen.seed !== undefined) fills.seed = seedNumber(chosen.seed);
  if (chosen.model !== undefined) fills.modelVersion = chosen.model;
  return fills;
}

/**
 * An option's text: the node's title and class, then the value's first line. A node that gives
 * the list more than one value (an SDXL encoder's two texts) names the input too.
 */
export function optionText(field: GraphField, list: readonly GraphField[]): string {
  const node =
    field.title === field.classType ? field.classType : `${field.title} (${field.classType})`;
  const several = list.some((other) => other !== field && other.node === field.node);
  return `${node}${several ? ` · ${field.input}` : ''} — ${firstLine(field.value)}`;
}
