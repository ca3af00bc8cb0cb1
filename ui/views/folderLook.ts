// How a folder is drawn: its own colour when it has a valid one, the neutral greys otherwise.
// Folder records can come from import files, so a colour is used only in the #rrggbb form.

import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder } from '../model/records';

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** The folder's colour when it is a #rrggbb colour, else undefined. */
export function folderColour(folder: Pick<Folder, 'color'>): string | undefined {
  return typeof folder.color === 'string' && HEX_COLOUR.test(folder.color)
    ? folder.color
    : undefined;
}

/** The folders a prompt can be filed under: every folder but the two system ones. */
export function userFolders(folders: readonly DeepReadonly<Folder>[]): DeepReadonly<Folder>[] {
  return folders.filter((folder) => folder.system !== true);
}
