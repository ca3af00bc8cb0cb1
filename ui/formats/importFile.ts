// Reads a file offered for import: a backup, a prompt pack or an export from an earlier
// version. They share one shape (an object with a `prompts` list), so one reader takes them
// all. Only the containers are checked here; the records inside are checked where merged.
import type { SortOrder } from '../client/records';

export interface ImportFile {
  prompts: unknown[];
  folders?: unknown[];
  templates?: unknown[];
  stylePresets?: unknown[];
  sortBy?: SortOrder;
}

export type ImportFileResult = { ok: true; value: ImportFile } | { ok: false; message: string };

const SORT_ORDERS: readonly string[] = [
  'newest',
  'oldest',
  'rating',
  'alpha',
] satisfies SortOrder[];

export function readImportFile(text: string): ImportFileResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  }
  const file: Record<string, unknown> =
    typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
  if (!Array.isArray(file.prompts)) {
    return { ok: false, message: 'Not a Lumicrate file: it holds no list of prompts' };
  }
  const value: ImportFile = { prompts: file.prompts };
  for (const key of ['folders', 'templates', 'stylePresets'] as const) {
    const list = file[key];
    if (Array.isArray(list)) value[key] = list;
  }
  if (typeof file.sortBy === 'string' && SORT_ORDERS.includes(file.sortBy)) {
    value.sortBy = file.sortBy as SortOrder;
  }
  return { ok: true, value };
}
