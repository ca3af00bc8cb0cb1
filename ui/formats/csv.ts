// Spreadsheet export. Columns follow what the prompts hold: a `type` column only when images
// and videos are mixed, the video settings only when there is at least one video.
import type { DeepReadonly } from '../model/deepReadonly';
import { isVideo, type Folder, type Prompt } from '../model/records';

export type CsvKind = 'prompts' | 'videos' | 'images';

export interface Csv {
  text: string;
  kind: CsvKind;
}

type Column = readonly [
  name: string,
  cell: (prompt: DeepReadonly<Prompt>, folderNames: FolderNames) => string,
];
type FolderNames = ReadonlyMap<string, string>;

const TYPE_COLUMN: Column = ['type', (prompt) => (isVideo(prompt) ? 'video' : 'image')];

const COMMON_COLUMNS: readonly Column[] = [
  ['title', (prompt) => cellText(prompt.title)],
  ['prompt', (prompt) => cellText(prompt.promptText)],
  ['negative_prompt', (prompt) => cellText(prompt.negativePrompt)],
  ['tags', (prompt) => cellText(prompt.tags)],
  ['folder', (prompt, by) => (prompt.folder === undefined ? '' : (by.get(prompt.folder) ?? ''))],
  ['platform', (prompt) => cellText(prompt.platform)],
  ['rating', (prompt) => cellText(prompt.rating)],
  ['notes', (prompt) => cellText(prompt.notes)],
];

// An image prompt's line leaves these empty even if it carries stray video fields.
const videoOnly =
  (read: (prompt: DeepReadonly<Prompt>) => string) => (prompt: DeepReadonly<Prompt>) =>
    isVideo(prompt) ? read(prompt) : '';

const VIDEO_COLUMNS: readonly Column[] = [
  ['duration', videoOnly((prompt) => cellText(prompt.duration))],
  ['aspect_ratio', videoOnly((prompt) => cellText(prompt.aspectRatio))],
  ['motion_intensity', videoOnly((prompt) => cellText(prompt.motionIntensity))],
  ['fps', videoOnly((prompt) => cellText(prompt.fps))],
  ['seed', videoOnly((prompt) => cellText(prompt.seed))],
  ['model_version', videoOnly((prompt) => cellText(prompt.modelVersion))],
  ['camera_motion', videoOnly((prompt) => cameraMotionText(prompt.cameraMotion))],
];

/**
 * The CSV text (lines joined by LF, no final newline, no byte order mark) and the kind of
 * prompts it holds, which names the file. An empty list counts as images.
 */
export function buildCsv(
  prompts: readonly DeepReadonly<Prompt>[],
  folders: readonly DeepReadonly<Folder>[],
): Csv {
  const videos = prompts.filter(isVideo).length;
  const images = prompts.length - videos;
  const columns = [
    ...(videos > 0 && images > 0 ? [TYPE_COLUMN] : []),
    ...COMMON_COLUMNS,
    ...(videos > 0 ? VIDEO_COLUMNS : []),
  ];
  // A prompt whose folder was deleted finds no name and gets an empty cell.
  const folderNames: FolderNames = new Map(
    folders.map((folder) => [folder.id, cellText(folder.name)]),
  );
  const lines = [
    columns.map(([name]) => name).join(','),
    ...prompts.map((prompt) =>
      columns.map(([, cell]) => escapeCell(cell(prompt, folderNames))).join(','),
    ),
  ];
  const kind: CsvKind = videos > 0 ? (images > 0 ? 'prompts' : 'videos') : 'images';
  return { text: lines.join('\n'), kind };
}

/**
 * A stored value as cell text. Imports can put anything in any field, so every JSON value has
 * a reading: nothing for null or absent, numbers in their shortest round-trip form, booleans
 * as true/false, lists comma-joined the way JavaScript prints them, objects as JSON.
 */
function cellText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return value.map(cellText).join(',');
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function cameraMotionText(value: unknown): string {
  return Array.isArray(value) ? value.map(cellText).join('; ') : cellText(value);
}

/** Quotes a cell holding a comma, a double quote or a line feed; a lone CR is left bare. */
function escapeCell(text: string): string {
  return /[",\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}
