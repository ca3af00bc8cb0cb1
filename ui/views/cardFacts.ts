// What a prompt card shows besides the prompt's own texts: which picture, which folder, and the
// chips of a video's settings. Pure functions of the records, tested without a window.

import { isMissingPicture, isPictureUrl, pictureSource } from '../storage/pictureUrls';
import type { DeepReadonly } from '../model/deepReadonly';
import { isVideo, type Folder, type Prompt } from '../model/records';

/** A picture value the card can show: not empty, and not one whose file is gone. */
function shown(picture: string | null | undefined): string | undefined {
  return typeof picture === 'string' && picture !== '' && !isMissingPicture(picture)
    ? picture
    : undefined;
}

/**
 * The sources a card tries for its picture, in order; none when it has no picture. A video shows
 * its start frame, else its reference image (never the end frame). A stored picture is shown by
 * its thumbnail, so that scrolling decodes kilobytes, not megabytes, and by the original when the
 * thumbnail cannot be shown; a picture the page holds itself (just added) is shown as it is.
 */
export function pictureSources(prompt: DeepReadonly<Prompt>): string[] {
  const picture = isVideo(prompt)
    ? (shown(prompt.startFrame) ?? shown(prompt.referenceImage))
    : shown(prompt.image);
  if (picture === undefined) return [];
  if (!isPictureUrl(picture)) return [pictureSource(picture)];
  return [pictureSource(`${picture}&size=thumb`), pictureSource(picture)];
}

/** The prompt's folder when it exists and is not a system folder. */
export function folderShown(
  prompt: DeepReadonly<Prompt>,
  folders: readonly DeepReadonly<Folder>[],
): DeepReadonly<Folder> | undefined {
  if (!prompt.folder) return undefined;
  const folder = folders.find((candidate) => candidate.id === prompt.folder);
  return folder !== undefined && folder.system !== true ? folder : undefined;
}

/** The chips of a video prompt's settings, in order: duration, ratio, motion, camera motions. */
export function videoChips(prompt: DeepReadonly<Prompt>): string[] {
  if (!isVideo(prompt)) return [];
  const chips: string[] = [];
  if (prompt.duration != null) chips.push(`${prompt.duration}s`);
  if (prompt.aspectRatio) chips.push(prompt.aspectRatio);
  if (prompt.motionIntensity) chips.push(prompt.motionIntensity.toLowerCase());
  const motions = prompt.cameraMotion ?? [];
  if (motions.length > 0) {
    chips.push(motions.length > 1 ? `${motions[0]} +${motions.length - 1}` : `${motions[0]}`);
  }
  return chips;
}
