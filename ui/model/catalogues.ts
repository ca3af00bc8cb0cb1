// The fixed lists the UI offers and a new library starts with. Values are stored in records
// exactly as written here.
import type { Folder } from './records';

/** The folder list of a library that stores none (or an empty one): system folders first. */
export const DEFAULT_FOLDERS: readonly Folder[] = [
  { id: 'all', name: 'All Prompts', icon: 'grid', system: true },
  { id: 'favorites', name: 'Favorites', icon: 'heart', system: true },
  { id: 'animals', name: 'Animals', color: '#f59e0b' },
  { id: 'florals', name: 'Florals', color: '#ec4899' },
  { id: 'characters', name: 'Characters', color: '#8b5cf6' },
  { id: 'food', name: 'Food & Drinks', color: '#f97316' },
  { id: 'nursery', name: 'Nursery', color: '#06b6d4' },
  { id: 'people', name: 'People', color: '#6366f1' },
  { id: 'transport', name: 'Transport', color: '#10b981' },
  { id: 'celebrations', name: 'Celebrations', color: '#a855f7' },
];

export const IMAGE_PLATFORMS: readonly string[] = [
  'Artistly',
  'Midjourney',
  'DALL-E',
  'Leonardo',
  'Stable Diffusion',
  'Adobe Firefly',
  'Ideogram',
  'Nano Banana',
  'Other',
];

export const VIDEO_PLATFORMS: readonly string[] = [
  'Runway',
  'Kling AI',
  'Pika Labs',
  'Luma Dream Machine',
  'Sora',
  'Hailuo / Minimax',
  'Stable Video Diffusion',
  'Vidu',
  'Genmo',
  'CogVideoX',
  'Lightricks LTX',
  'Other',
];

/** Soft prompt-length limits by platform; the counter colours against them, nothing blocks. */
const PLATFORM_CHARACTER_LIMITS: Readonly<Record<string, number>> = {
  Artistly: 2000,
  Midjourney: 6000,
  'DALL-E': 400,
  Leonardo: 1500,
  'Stable Diffusion': 450,
  'Adobe Firefly': 1024,
  Ideogram: 1024,
};

/** The platform's limit, or undefined for a platform without one (or unknown). */
export function characterLimit(platform: string | undefined): number | undefined {
  return platform !== undefined && Object.hasOwn(PLATFORM_CHARACTER_LIMITS, platform)
    ? PLATFORM_CHARACTER_LIMITS[platform]
    : undefined;
}

export const ASPECT_RATIOS: readonly string[] = ['16:9', '9:16', '1:1', '4:3', '3:4', '21:9'];

export const CAMERA_MOTIONS: readonly string[] = [
  'Static',
  'Pan Left',
  'Pan Right',
  'Tilt Up',
  'Tilt Down',
  'Zoom In',
  'Zoom Out',
  'Dolly In',
  'Dolly Out',
  'Orbit Left',
  'Orbit Right',
  'Crane Up',
  'Crane Down',
  'Handheld',
];

export const MOTION_INTENSITIES: readonly string[] = ['slow', 'medium', 'fast'];

/** Clip lengths in seconds. */
export const DURATIONS: readonly number[] = [2, 3, 4, 5, 6, 8, 10, 15];

/** Frames per second. */
export const FRAME_RATES: readonly number[] = [8, 12, 16, 24, 30];

/** The folder editor's colours, in display order. */
export const FOLDER_COLORS: readonly string[] = [
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#10b981',
  '#06b6d4',
  '#6366f1',
  '#8b5cf6',
  '#ec4899',
  '#a855f7',
  '#64748b',
];

/** The colour a new folder starts with. */
export const NEW_FOLDER_COLOR = '#6366f1';
