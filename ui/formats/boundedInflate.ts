// Inflation of bytes that come from anywhere, bounded: a few kilobytes of deflate data can claim
// gigabytes, so the output is counted as it comes and the work stops once it passes the limit.
import type { FlateStreamHandler } from 'fflate';

import { concatBytes } from './bytes';

// Input is fed in small slices. Deflate expands at most about 1032:1, so one slice can never
// produce more than about a megabyte before the running total is checked again.
export const INFLATE_SLICE = 1024;

/** One of fflate's streaming inflaters (Gunzip, Unzlib, Inflate). */
type StreamInflater = new (ondata: FlateStreamHandler) => {
  push(chunk: Uint8Array, final?: boolean): void;
};

/**
 * Pushes `data` through a new `Inflater` a slice at a time until the output passes `limit`
 * bytes: the output's first `limit` bytes, and whether there was more. Throws what the inflater
 * throws on damaged data it reaches.
 */
function inflateUpTo(
  Inflater: StreamInflater,
  data: Uint8Array,
  limit: number,
): { pieces: Uint8Array[]; over: boolean } {
  const pieces: Uint8Array[] = [];
  let total = 0;
  const inflater = new Inflater((piece) => {
    if (total < limit && piece.length > 0) pieces.push(piece.subarray(0, limit - total));
    total += piece.length;
  });
  let at = 0;
  do {
    const end = Math.min(at + INFLATE_SLICE, data.length);
    inflater.push(data.subarray(at, end), end === data.length);
    at = end;
    if (total > limit) return { pieces, over: true };
  } while (at < data.length);
  return { pieces, over: false };
}

/**
 * Pushes `data` through a new `Inflater` a slice at a time: the whole output, or 'too large' as
 * soon as it would pass `limit` bytes. Throws what the inflater throws on damaged data.
 */
export function inflateBounded(
  Inflater: StreamInflater,
  data: Uint8Array,
  limit: number,
): Uint8Array | 'too large' {
  const { pieces, over } = inflateUpTo(Inflater, data, limit);
  return over ? 'too large' : concatBytes(pieces);
}

/**
 * The first `limit` bytes that `data` inflates to (all of them when there are fewer); what
 * follows is never inflated. Throws what the inflater throws on damaged data before that point.
 */
export function inflatePrefix(
  Inflater: StreamInflater,
  data: Uint8Array,
  limit: number,
): Uint8Array {
  return concatBytes(inflateUpTo(Inflater, data, limit).pieces);
}
