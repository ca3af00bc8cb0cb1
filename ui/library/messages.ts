// The texts the library shows that depend on counts or names: toasts after bulk actions and
// imports, and the question asked before a deletion. Fixed texts stay at their one call site.

import { isVideo, type Prompt } from '../model/records';
import type { BackupRotation } from './LibraryEnvironment';

/** "s" after a count that is not 1, as in "Moved 2 prompts"; nothing after exactly 1. */
export function pluralS(count: number): string {
  return count === 1 ? '' : 's';
}

/** The deletion waiting for the user's answer in the confirm dialog. */
export type PendingDeletion =
  | { readonly kind: 'prompt'; readonly id: string }
  | { readonly kind: 'folder' | 'template' | 'style'; readonly id: string; readonly name: string };

export function deletionQuestion(pending: PendingDeletion): string {
  switch (pending.kind) {
    case 'prompt':
      return "Delete this prompt? This can't be undone.";
    case 'folder':
      return `Delete the "${pending.name}" folder? Prompts inside won't be deleted, just uncategorized.`;
    case 'template':
      return `Delete the "${pending.name}" template? This can't be undone.`;
    case 'style':
      return `Delete the "${pending.name}" style preset? This can't be undone.`;
  }
}

/** A change of a tag across the library that waits for the user's answer in the confirm dialog. */
export type PendingTagChange =
  | { readonly kind: 'merge'; readonly from: string; readonly to: string; readonly prompts: number }
  | { readonly kind: 'remove'; readonly tag: string; readonly prompts: number };

export function tagChangeQuestion(pending: PendingTagChange): string {
  const prompts = `${pending.prompts} prompt${pluralS(pending.prompts)}`;
  return pending.kind === 'merge'
    ? `Merge the tag "${pending.from}" into "${pending.to}"? This changes ${prompts}.`
    : `Remove the tag "${pending.tag}" from ${prompts}? This can't be undone.`;
}

export function renamedTagMessage(from: string, to: string, prompts: number): string {
  return `Renamed tag "${from}" to "${to}": ${prompts} prompt${pluralS(prompts)}`;
}

export function mergedTagMessage(from: string, to: string, prompts: number): string {
  return `Merged "${from}" into "${to}": ${prompts} prompt${pluralS(prompts)}`;
}

/** One tag by name, several by number: Removed tag "cat" from 2 prompts; Removed 3 tags from 1 prompt. */
export function removedTagsMessage(tags: readonly string[], prompts: number): string {
  return `Removed ${tagsNamed(tags)} from ${prompts} prompt${pluralS(prompts)}`;
}

export function addedTagsMessage(tags: readonly string[], prompts: number): string {
  return `Added ${tagsNamed(tags)} to ${prompts} prompt${pluralS(prompts)}`;
}

function tagsNamed(tags: readonly string[]): string {
  return tags.length === 1 ? `tag "${tags[0]}"` : `${tags.length} tags`;
}

export function movedMessage(count: number, folderName: string): string {
  return `Moved ${count} prompt${pluralS(count)} to ${folderName}`;
}

/** "Exported 2 image + 1 video prompts as CSV": the kinds that occur, the plural by the total. */
export function csvExportedMessage(prompts: readonly Pick<Prompt, 'type'>[]): string {
  const videos = prompts.filter(isVideo).length;
  const images = prompts.length - videos;
  const parts = [
    ...(images > 0 ? [`${images} image`] : []),
    ...(videos > 0 ? [`${videos} video`] : []),
  ];
  return `Exported ${parts.join(' + ')} prompt${pluralS(prompts.length)} as CSV`;
}

export function packExportedMessage(count: number, picturesLeftOut: boolean): string {
  return `Exported ${count} prompt${pluralS(count)}${picturesLeftOut ? ' (images excluded)' : ''}`;
}

export interface ImportCounts {
  prompts: number;
  folders: number;
  templates: number;
  stylePresets: number;
  /** Whether the file's sort order was taken. */
  sortOrder: boolean;
}

/** "Imported 3 new prompts, 0 folders, 1 template, 0 style presets[, sort preference]". */
export function importedMessage(counts: ImportCounts): string {
  const items = [
    `${counts.prompts} new prompt${pluralS(counts.prompts)}`,
    `${counts.folders} folder${pluralS(counts.folders)}`,
    `${counts.templates} template${pluralS(counts.templates)}`,
    `${counts.stylePresets} style preset${pluralS(counts.stylePresets)}`,
    ...(counts.sortOrder ? ['sort preference'] : []),
  ];
  return `Imported ${items.join(', ')}`;
}

export function shareImportedMessage(added: number, skipped: number): string {
  return skipped > 0
    ? `Imported ${added}, skipped ${skipped} duplicate${pluralS(skipped)}`
    : `Imported ${added} prompt${pluralS(added)}`;
}

/** How many named records a message lists before it counts the rest, and how much of a name. */
const NAMES_LISTED = 3;
const NAME_SHOWN = 40;

const shortName = (name: string) =>
  name.length > NAME_SHOWN ? `${name.slice(0, NAME_SHOWN - 1)}…` : name;

/**
 * 'skipped 2 records that can't be stored: "Deep" (nested deeper than 512 levels), "Big" (a text
 * over 1 MiB)', naming the first three and counting the rest.
 */
export function refusedMessage(refused: readonly { name: string; reason: string }[]): string {
  const named = refused
    .slice(0, NAMES_LISTED)
    .map(({ name, reason }) => `"${shortName(name)}" (${reason})`)
    .join(', ');
  const more = refused.length - NAMES_LISTED;
  const count = refused.length;
  return `skipped ${count} record${pluralS(count)} that can't be stored: ${named}${more > 0 ? `, and ${more} more` : ''}`;
}

/**
 * "Imported 3 prompts from images, skipped 1 duplicate, 1 unreadable file (2 scaled down to fit
 * 4 MB; 1 with its generation data cut at 1 MiB)": what dropped or chosen pictures gave. `cut`
 * counts the imported files whose generation data was longer than a prompt's field holds.
 */
export function imagesImportedMessage(counts: {
  added: number;
  duplicates: number;
  unreadable: number;
  scaled: number;
  cut: number;
  /** Prompts whose fields followed the choice remembered for their graph's shape. */
  remembered?: number;
}): string {
  const { added, duplicates, unreadable, scaled, cut, remembered = 0 } = counts;
  let message = `Imported ${added} prompt${pluralS(added)} from images`;
  if (duplicates > 0) message += `, skipped ${duplicates} duplicate${pluralS(duplicates)}`;
  if (unreadable > 0) message += `, ${unreadable} unreadable file${pluralS(unreadable)}`;
  const notes: string[] = [];
  if (scaled > 0) notes.push(`${scaled} scaled down to fit 4 MB`);
  if (cut > 0)
    notes.push(`${cut} with ${cut === 1 ? 'its' : 'their'} generation data cut at 1 MiB`);
  if (remembered > 0) notes.push(`${remembered} followed a remembered choice`);
  if (notes.length > 0) message += ` (${notes.join('; ')})`;
  return message;
}

/** "1 picture was missing": stored pictures whose files were gone, left out of a file. */
/**
 * The daily backup's toast: "Daily backup saved to Downloads", then what it left out and what
 * became of older backups ("2 older backups moved to the trash"). A picture left out or an older
 * backup the trash refused makes it a failure.
 */
export function dailyBackupMessage(
  missingPictures: number,
  rotation: BackupRotation | undefined,
): { message: string; failure: boolean } {
  const parts = ['Daily backup saved to Downloads'];
  if (missingPictures > 0) parts.push(missingPicturesMessage(missingPictures));
  const { trashed = 0, left = 0, error } = rotation ?? {};
  const backups = (count: number) => `${count} older backup${pluralS(count)}`;
  if (trashed > 0) parts.push(`${backups(trashed)} moved to the trash`);
  if (left > 0) {
    parts.push(
      `couldn't move ${backups(left)} to the trash${error === undefined ? '' : `: ${error}`}`,
    );
  }
  return { message: parts.join('; '), failure: missingPictures > 0 || left > 0 };
}

export function missingPicturesMessage(count: number): string {
  return `${count} picture${pluralS(count)} ${count === 1 ? 'was' : 'were'} missing`;
}

/**
 * What a start found of pictures whose files are gone: "1 picture file is missing; its prompt
 * shows "No image"".
 */
export function missingAtStartMessage(count: number): string {
  return count === 1
    ? '1 picture file is missing; its prompt shows "No image"'
    : `${count} picture files are missing; their prompts show "No image"`;
}

/** "Couldn't save the prompt: database is locked": what failed, and what storage said. */
export function failureMessage(action: string, reason: string): string {
  return `Couldn't ${action}: ${reason}`;
}
