// Share codes carry prompts as text that survives chat and mail: the records without their
// pictures as compact JSON, gzipped, in URL-safe base64 behind a "QB1:" prefix. The prefix is
// the one earlier versions wrote, so their codes keep working.
import type { DeepReadonly } from '../model/deepReadonly';
import { promptMetadata, type Prompt } from '../model/records';
import { platformGzip, type GzipEngine } from './gzip';

const SHARE_CODE_PREFIX = 'QB1:';

/** The most prompts one share code carries; selections above it offer no share code. */
export const SHARE_CODE_MAX_PROMPTS = 10;

/**
 * The most bytes of JSON a code may hold. Ten prompts without their pictures stay far below it;
 * a code that inflates past it is refused before it is fully inflated.
 */
export const SHARE_CODE_LIMIT = 4 * 1024 * 1024;

/**
 * The longest code text, after the prefix and without white space, that decoding looks at. Even
 * gzip's stored blocks keep a payload at the limit under 4/3 of the limit once in base64.
 */
export const SHARE_CODE_MAX_LENGTH = 6 * 1024 * 1024;

const MB = 1024 * 1024;

export type ShareCodeResult = { ok: true; prompts: unknown[] } | { ok: false; message: string };

// Character codes rather than strings: a code of several megabytes is allowed, and building or
// reading it one string at a time takes seconds.
const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const BASE64_URL_CODES = Uint8Array.from(BASE64.slice(0, 62) + '-_', (char) => char.charCodeAt(0));
/** The value of each ASCII character in standard base64, -1 outside the alphabet. */
const BASE64_VALUES = new Int8Array(128).fill(-1);
for (let value = 0; value < 64; value++) BASE64_VALUES[BASE64.charCodeAt(value)] = value;

export async function encodeShareCode(
  prompts: readonly DeepReadonly<Prompt>[],
  engine: GzipEngine = platformGzip(),
): Promise<string> {
  // Never make a code that decoding would refuse. A payload within the limit always gives a text
  // within SHARE_CODE_MAX_LENGTH, so only the count and the size need checking here.
  if (prompts.length > SHARE_CODE_MAX_PROMPTS) {
    throw new Error(`A share code carries at most ${SHARE_CODE_MAX_PROMPTS} prompts`);
  }
  const json = new TextEncoder().encode(JSON.stringify(prompts.map(promptMetadata)));
  if (json.length > SHARE_CODE_LIMIT) {
    throw new Error(`The prompts take more than ${SHARE_CODE_LIMIT / MB} MB as a share code`);
  }
  const packed = await engine.gzip(json);
  return SHARE_CODE_PREFIX + base64Url(packed);
}

/**
 * Reads a share code back into its records (unchecked). Whitespace anywhere in the code is
 * dropped first: mail clients and chat apps like to wrap long codes across lines.
 */
export async function decodeShareCode(
  text: string,
  engine: GzipEngine = platformGzip(),
): Promise<ShareCodeResult> {
  const code = text.trim();
  if (!code.startsWith(SHARE_CODE_PREFIX)) {
    const message = `Not a valid share code — must start with "${SHARE_CODE_PREFIX}"`;
    return { ok: false, message };
  }
  const body = code.slice(SHARE_CODE_PREFIX.length).replace(/[\t\n\f\r ]/g, '');
  if (body.length > SHARE_CODE_MAX_LENGTH) {
    const message = `Share code too long: more than ${SHARE_CODE_MAX_LENGTH / MB} MB of text`;
    return { ok: false, message };
  }
  const standard = body.replaceAll('-', '+').replaceAll('_', '/');
  const bytes = fromBase64(standard + '='.repeat((4 - (standard.length % 4)) % 4));
  if (bytes === undefined) {
    return { ok: false, message: 'Invalid share code: the text after the prefix is not base64' };
  }
  const inflated = await engine.gunzip(bytes, SHARE_CODE_LIMIT);
  if (!inflated.ok) {
    const message = inflated.tooLarge
      ? `Share code too large: it expands beyond ${SHARE_CODE_LIMIT / MB} MB`
      : inflated.message;
    return { ok: false, message };
  }
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(inflated.bytes));
  } catch (error) {
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  }
  if (!Array.isArray(value)) {
    return { ok: false, message: 'Invalid share code: expected an array of prompts' };
  }
  if (value.length > SHARE_CODE_MAX_PROMPTS) {
    const message = `Share code holds ${value.length} prompts; a share code carries at most ${SHARE_CODE_MAX_PROMPTS}`;
    return { ok: false, message };
  }
  return { ok: true, prompts: value };
}

function base64Url(bytes: Uint8Array): string {
  const out = new Uint8Array(Math.ceil((bytes.length * 4) / 3));
  let written = 0;
  for (let at = 0; at < bytes.length; at += 3) {
    const group = ((bytes[at] ?? 0) << 16) | ((bytes[at + 1] ?? 0) << 8) | (bytes[at + 2] ?? 0);
    const chars = Math.min(4, Math.ceil(((bytes.length - at) * 8) / 6));
    for (let i = 0; i < chars; i++) {
      out[written++] = BASE64_URL_CODES[(group >> (18 - 6 * i)) & 63]!;
    }
  }
  return new TextDecoder().decode(out);
}

/**
 * Strict standard base64: a length that is a multiple of four, at most two "=" and only at the
 * end, nothing outside the alphabet. Anything else is refused rather than half-decoded.
 */
function fromBase64(text: string): Uint8Array | undefined {
  if (text.length % 4 !== 0) return undefined;
  const digits = text.replace(/={1,2}$/, '');
  if (digits.length % 4 === 1) return undefined;
  const out = new Uint8Array(Math.floor((digits.length * 3) / 4));
  let bits = 0;
  let count = 0;
  let at = 0;
  for (let i = 0; i < digits.length; i++) {
    const value = BASE64_VALUES[digits.charCodeAt(i)] ?? -1;
    if (value < 0) return undefined;
    bits = ((bits << 6) | value) & 0xffffff;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[at++] = (bits >> count) & 0xff;
    }
  }
  return out;
}
