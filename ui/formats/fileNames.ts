// Names for the files the app writes. The date is the user's own calendar day, not UTC: an
// export made late in the evening should carry that evening's date.
import type { CsvKind } from './csv';

/** The local calendar date as YYYY-MM-DD. */
export function dateStamp(date: Date = new Date()): string {
  const year = String(date.getFullYear()).padStart(4, '0');
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${year}-${month}-${day}`;
}

/** A manual export of the whole library. */
export function exportFileName(date?: Date): string {
  return `lumicrate-export-${dateStamp(date)}.json`;
}

/** The automatic daily backup. */
export function backupFileName(date?: Date): string {
  return `lumicrate-backup-${dateStamp(date)}.json`;
}

export function packFileName(date?: Date): string {
  return `prompt-pack-${dateStamp(date)}.lumicrate`;
}

export function csvFileName(kind: CsvKind, date?: Date): string {
  return `lumicrate-${kind}-${dateStamp(date)}.csv`;
}

// The longest stem: with "-qr.png" and the " (n)" the host adds to keep an existing file, every
// file system takes the name (eCryptfs home folders allow only 143 bytes).
const STEM_MAX = 100;

/**
 * A prompt's QR image, named after its title with every character but an ASCII letter or digit
 * turned into "-". Characters are whole code points, so an emoji gives one dash, not two.
 */
export function qrFileName(title: string | undefined): string {
  const stem = (title || 'prompt').replace(/[^A-Za-z0-9]/gu, '-').slice(0, STEM_MAX);
  return `${stem}-qr.png`;
}
