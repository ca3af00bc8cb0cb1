// The figures of the statistics panel, computed afresh from the whole library: counts, shares,
// the average rating, rolling windows of seven and thirty days, and the bar rows by platform,
// folder and tag.

import { isMissingPicture } from '../storage/pictureUrls';
import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder, Prompt } from '../model/records';

const DAY_MS = 86_400_000;
const WEEK_MS = 7 * DAY_MS;
const MONTH_MS = 30 * DAY_MS;
const TOP_TAGS = 12;
/** Shown for a share or an average that has nothing to be taken over. */
const NO_FIGURE = '—';

export interface BarRow {
  label: string;
  count: number;
  /** The bar's width: the count against the section's largest, in whole percent. */
  percent: number;
  /** The folder's own colour, for a row of the By Folder section that has one. */
  color?: string;
}

export interface LibraryStatistics {
  total: number;
  favorites: number;
  /** "38% of library", or the dash for an empty library. */
  favoritesShare: string;
  /** With one decimal, or the dash when no prompt is rated. */
  averageRating: string;
  /** "2 rated". */
  ratedText: string;
  withImage: number;
  withImageShare: string;
  thisWeek: number;
  thisMonth: number;
  pinned: number;
  byPlatform: BarRow[];
  byFolder: BarRow[];
  topTags: BarRow[];
}

function share(count: number, total: number): string {
  return total === 0 ? NO_FIGURE : `${Math.round((count * 100) / total)}% of library`;
}

/** Counts per label, in the order each label first occurs. */
class Tally {
  private readonly rows = new Map<string, { count: number; color?: string }>();

  add(label: string, color?: string): void {
    const row = this.rows.get(label);
    if (row !== undefined) row.count += 1;
    else this.rows.set(label, color === undefined ? { count: 1 } : { count: 1, color });
  }

  /** Largest count first; equal counts keep the order of first occurrence. */
  bars(limit = Infinity): BarRow[] {
    const sorted = [...this.rows]
      .map(([label, row]) => ({ label, ...row }))
      .sort((a, b) => b.count - a.count)
      .slice(0, limit);
    const largest = sorted[0]?.count ?? 0;
    return sorted.map((row) => ({ ...row, percent: Math.round((row.count / largest) * 100) }));
  }
}

function createdWithin(prompt: DeepReadonly<Prompt>, windowMs: number, now: number): boolean {
  const created = typeof prompt.createdAt === 'string' ? Date.parse(prompt.createdAt) : NaN;
  return !Number.isNaN(created) && now - created < windowMs;
}

export function libraryStatistics(
  prompts: readonly DeepReadonly<Prompt>[],
  folders: readonly DeepReadonly<Folder>[],
  now: number,
): LibraryStatistics {
  const total = prompts.length;
  const userFolders = new Map<string, DeepReadonly<Folder>>();
  for (const folder of folders) {
    if (!folder.system && !userFolders.has(folder.id)) userFolders.set(folder.id, folder);
  }

  let favorites = 0;
  let pinned = 0;
  let withImage = 0;
  let thisWeek = 0;
  let thisMonth = 0;
  let rated = 0;
  let ratingSum = 0;
  const platforms = new Tally();
  const byFolder = new Tally();
  const tags = new Tally();
  for (const prompt of prompts) {
    if (prompt.favorite === true) favorites += 1;
    if (prompt.pinned === true) pinned += 1;
    // A picture whose file is gone shows as "No image", and counts so.
    if (prompt.image && !isMissingPicture(prompt.image)) withImage += 1;
    if (typeof prompt.rating === 'number' && prompt.rating > 0) {
      rated += 1;
      ratingSum += prompt.rating;
    }
    if (createdWithin(prompt, WEEK_MS, now)) thisWeek += 1;
    if (createdWithin(prompt, MONTH_MS, now)) thisMonth += 1;
    platforms.add(prompt.platform || 'Unspecified');
    const folder = prompt.folder === undefined ? undefined : userFolders.get(prompt.folder);
    byFolder.add(folder?.name ?? 'Uncategorized', folder?.color || undefined);
    for (const tag of (prompt.tags ?? '').split(',')) {
      const trimmed = tag.trim();
      if (trimmed !== '') tags.add(trimmed);
    }
  }

  return {
    total,
    favorites,
    favoritesShare: share(favorites, total),
    averageRating: rated === 0 ? NO_FIGURE : (ratingSum / rated).toFixed(1),
    ratedText: `${rated} rated`,
    withImage,
    withImageShare: share(withImage, total),
    thisWeek,
    thisMonth,
    pinned,
    byPlatform: platforms.bars(),
    byFolder: byFolder.bars(),
    topTags: tags.bars(TOP_TAGS),
  };
}
