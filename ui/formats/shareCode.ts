// Share codes carry prompts as text that survives chat and mail: the records without their
// pictures as compact JSON, gzipped, in URL-safe base64 behind a "QB1:" prefix. The prefix is
// the one earlier versions wrote, so their codes keep working.
import { promptMetadata, type Prompt } from '../client/records';
import { platformGzip, type GzipEngine } from './gzip';

export const SHARE_CODE_PREFIX = 'QB1:';

/** A code that inflates past this many bytes is refused before it is fully inflated. */
export const SHARE_CODE_LIMIT = 16 * 1024 * 1024;

export type ShareCodeResult = { ok: true; prompts: unknown[] } | { ok: false; message: string };

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const BASE64_URL = BASE64.slice(0, 62) + '-_';
const BASE64_VALUES = new Map([...BASE64].map((char, value) => [char, value]));

export async function encodeShareCode(
  prompts: readonly Prompt[],
  engine: GzipEngine = platformGzip(),
): Promise<string> {
  const json = JSON.stringify(prompts.map(promptMetadata));
  const packed = await engine.gzip(new TextEncoder().encode(json));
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
  const standard = body.replaceAll('-', '+').replaceAll('_', '/');
  const bytes = fromBase64(standard + '='.repeat((4 - (standard.length % 4)) % 4));
  if (bytes === undefined) {
    return { ok: false, message: 'Invalid share code: the text after the prefix is not base64' };
  }
  const inflated = await engine.gunzip(bytes, SHARE_CODE_LIMIT);
  if (!inflated.ok) {
    const message = inflated.tooLarge
      ? 'Share code too large: it expands beyond 16 MB'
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
  return { ok: true, prompts: value };
}

function base64Url(bytes: Uint8Array): string {
  let out = '';
  for (let at = 0; at < bytes.length; at += 3) {
    const group = ((bytes[at] ?? 0) << 16) | ((bytes[at + 1] ?? 0) << 8) | (bytes[at + 2] ?? 0);
    const chars = Math.min(4, Math.ceil(((bytes.length - at) * 8) / 6));
    for (let i = 0; i < chars; i++) out += BASE64_URL[(group >> (18 - 6 * i)) & 63];
  }
  return out;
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
  for (const char of digits) {
    const value = BASE64_VALUES.get(char);
    if (value === undefined) return undefined;
    bits = ((bits << 6) | value) & 0xffffff;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[at++] = (bits >> count) & 0xff;
    }
  }
  return out;
}
