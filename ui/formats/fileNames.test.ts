import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  backupFileName,
  csvFileName,
  dateStamp,
  exportFileName,
  packFileName,
  qrFileName,
} from './fileNames';

describe('file names', () => {
  afterEach(() => vi.unstubAllEnvs());

  it('stamps the local calendar date, not the UTC one', () => {
    const evening = Date.UTC(2025, 2, 7, 20, 30);
    vi.stubEnv('TZ', 'Pacific/Auckland');
    expect(dateStamp(new Date(evening))).toBe('2025-03-08');
    vi.stubEnv('TZ', 'America/Los_Angeles');
    expect(dateStamp(new Date(evening))).toBe('2025-03-07');
    expect(dateStamp(new Date(2024, 0, 5, 23, 59))).toBe('2024-01-05');
  });

  it('names each kind of file after the date', () => {
    const date = new Date(2025, 10, 9, 12);
    expect([
      exportFileName(date),
      backupFileName(date),
      packFileName(date),
      csvFileName('prompts', date),
      csvFileName('videos', date),
      csvFileName('images', date),
    ]).toEqual([
      'lumicrate-export-2025-11-09.json',
      'lumicrate-backup-2025-11-09.json',
      'prompt-pack-2025-11-09.lumicrate',
      'lumicrate-prompts-2025-11-09.csv',
      'lumicrate-videos-2025-11-09.csv',
      'lumicrate-images-2025-11-09.csv',
    ]);
    expect(exportFileName()).toBe(`lumicrate-export-${dateStamp(new Date())}.json`);
  });

  it.each([
    ['Sunset, blue', 'Sunset--blue-qr.png'],
    ['', 'prompt-qr.png'],
    [undefined, 'prompt-qr.png'],
    ['狐狸', '---qr.png'],
    ['🦊 fox', '--fox-qr.png'],
    ['Ünïcode_v2.0', '-n-code-v2-0-qr.png'],
    ['a'.repeat(300), `${'a'.repeat(100)}-qr.png`],
  ])('names the QR image after the title (case %#)', (title, name) => {
    expect(qrFileName(title)).toBe(name);
  });
});
