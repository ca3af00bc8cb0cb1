// The record the style presets manager saves from its form.

import type { DeepReadonly } from '../model/deepReadonly';
import type { StylePreset } from '../model/records';

export interface StylePresetForm {
  name: string;
  styleText: string;
  notes: string;
}

/** The form of a stored preset, or of a new one. */
export function stylePresetForm(preset: DeepReadonly<StylePreset> | undefined): StylePresetForm {
  return {
    name: preset?.name ?? '',
    styleText: preset?.styleText ?? '',
    notes: preset?.notes ?? '',
  };
}

/**
 * The preset to save, or undefined while the name or the style text is blank. `existing` is the
 * preset being written, whose other fields, id and creation time are kept; `id` and `createdAt`
 * are those a new preset takes.
 */
export function finishStylePreset(
  form: StylePresetForm,
  existing: DeepReadonly<StylePreset> | undefined,
  fresh: { id: string; createdAt: string },
): DeepReadonly<StylePreset> | undefined {
  const name = form.name.trim();
  const styleText = form.styleText.trim();
  if (name === '' || styleText === '') return undefined;
  return {
    ...existing,
    id: existing?.id ?? fresh.id,
    name,
    styleText,
    notes: form.notes.trim(),
    createdAt: existing?.createdAt ?? fresh.createdAt,
  };
}
