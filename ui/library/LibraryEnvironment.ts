// What the controller is given by whoever makes it: storage, the clock and ids, the clipboard,
// downloads, the collation, gzip and picture shrinking. The page passes its own services
// (platform/pageEnvironment.ts), the tests pass fakes.

import type { GzipEngine } from '../formats/gzip';
import type { ThemeChoice } from '../model/theme';
import type { LibraryStorage } from '../storage/LibraryStorage';
import type { Compare } from './browsing';

/** A file handed to the platform's download facility, which puts it into Downloads. */
export interface DownloadFile {
  name: string;
  type: string;
  /** Written as UTF-8. */
  text: string;
  /**
   * Stored pictures the text names by placeholder ("\u0000TOKEN:N" as a JSON string), which the
   * host puts in from their files as it writes the file: a backup never exists as one text.
   */
  pictures?: PicturePlaceholders;
  /** The daily backup: once it is whole, the older daily backups beyond a week go to the trash. */
  dailyBackup?: true;
}

/** The placeholders' token and, in order, the prompt id and kind of each picture they stand for. */
interface PicturePlaceholders {
  token: string;
  slots: [promptId: string, kind: string][];
}

/**
 * What writing a file into Downloads left out (stored pictures whose files were gone) and, after
 * a daily backup, what became of the older ones.
 */
export interface DownloadWritten {
  missingPictures: number;
  rotation?: BackupRotation;
}

/** Older daily backups moved to the trash, and those the trash refused (they stay, with why). */
export interface BackupRotation {
  trashed: number;
  left: number;
  error?: string;
}

/** A file of bytes (a picture) for Downloads, written as it is. */
export interface DownloadBytes {
  name: string;
  type: string;
  bytes: Uint8Array;
}

/**
 * Makes a picture over `limit` bytes fit it, keeping its format where it can; the page scales it
 * down (a canvas), the tests give a stand-in. Undefined when it cannot be made to fit.
 */
export type ShrinkPicture = (
  bytes: Uint8Array<ArrayBuffer>,
  type: string,
  limit: number,
) => Promise<{ bytes: Uint8Array<ArrayBuffer>; type: string } | undefined>;

export interface LibraryEnvironment {
  storage: LibraryStorage;
  /** Milliseconds since the epoch. */
  now: () => number;
  newId: () => string;
  clipboard: { writeText(text: string): Promise<void> };
  /** Resolves once the file is whole in Downloads, saying what it had to leave out, if anything. */
  download: (
    file: DownloadFile | DownloadBytes,
  ) => void | DownloadWritten | Promise<void | DownloadWritten>;
  /** The user interface language's collation, one for the session. */
  compare: Compare;
  gzip?: GzipEngine;
  /** Makes a picture over the import's limit fit it (the page scales it down); else refused. */
  shrinkPicture?: ShrinkPicture;
  /** How many bytes of a file an import reads before it stores what it read; a default if unset. */
  importBatchBytes?: number;
  /** Tells the window the look chosen, which its frame follows; absent without one. */
  showWindowTheme?: (choice: ThemeChoice) => Promise<void>;
}

/** Writes a file into Downloads through the environment; resolves to what it left out. */
export async function writeDownload(
  env: LibraryEnvironment,
  file: DownloadFile | DownloadBytes,
): Promise<DownloadWritten> {
  const written = await env.download(file);
  return {
    missingPictures: written?.missingPictures ?? 0,
    ...(written?.rotation !== undefined && { rotation: written.rotation }),
  };
}
