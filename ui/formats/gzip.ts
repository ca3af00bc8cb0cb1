// Two interchangeable gzip (RFC 1952) engines for share codes. The web view's own
// CompressionStream is preferred; fflate covers engines that lack it. Inflation is always
// bounded: a share code is pasted by hand from anywhere, so a few kilobytes of text must never
// be able to balloon into gigabytes in memory.
import { Gunzip, gzipSync } from 'fflate';
import { inflateBounded, INFLATE_SLICE } from './boundedInflate';
import { concatBytes } from './bytes';

type InflateResult =
  { ok: true; bytes: Uint8Array } | { ok: false; tooLarge: boolean; message: string };

export interface GzipEngine {
  gzip(data: Uint8Array): Promise<Uint8Array>;
  /** Inflates one gzip member, giving up as soon as the output would pass `limit` bytes. */
  gunzip(data: Uint8Array, limit: number): Promise<InflateResult>;
}

function tooLarge(limit: number): InflateResult {
  return { ok: false, tooLarge: true, message: `Output passes ${limit} bytes` };
}

function failure(error: unknown): InflateResult {
  const message = error instanceof Error ? error.message : String(error);
  return { ok: false, tooLarge: false, message };
}

async function readAll(readable: ReadableStream<Uint8Array>): Promise<Uint8Array> {
  const reader = readable.getReader();
  const chunks: Uint8Array[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return concatBytes(chunks);
    chunks.push(value);
  }
}

/** The platform's CompressionStream and DecompressionStream. */
export const streamGzip: GzipEngine = {
  async gzip(data) {
    const stream = new CompressionStream('gzip');
    const writer = stream.writable.getWriter();
    // Errors surface through the readable side; the writer's promises only need observing.
    writer.write(data as Uint8Array<ArrayBuffer>).catch(() => {});
    writer.close().catch(() => {});
    return readAll(stream.readable);
  },

  async gunzip(data, limit) {
    const stream = new DecompressionStream('gzip');
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    let stopped = false;
    // Feeding and reading run side by side so backpressure holds the feeder back while the
    // reader checks each piece of output against the limit.
    const feeding = (async () => {
      for (let at = 0; at < data.length && !stopped; at += INFLATE_SLICE) {
        await writer.ready;
        await writer.write(data.slice(at, at + INFLATE_SLICE));
      }
      if (!stopped) await writer.close();
    })();
    feeding.catch(() => {});
    const chunks: Uint8Array[] = [];
    let total = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return { ok: true, bytes: concatBytes(chunks) };
        total += value.length;
        if (total > limit) {
          stopped = true;
          await reader.cancel().catch(() => {});
          await writer.abort().catch(() => {});
          return tooLarge(limit);
        }
        chunks.push(value);
      }
    } catch (error) {
      stopped = true;
      return failure(error);
    }
  },
};

/** fflate's gzip, for engines without the compression streams. */
export const fflateGzip: GzipEngine = {
  async gzip(data) {
    return gzipSync(data);
  },

  async gunzip(data, limit) {
    let bytes: Uint8Array | 'too large';
    try {
      bytes = inflateBounded(Gunzip, data, limit);
    } catch (error) {
      return failure(error);
    }
    if (bytes === 'too large') return tooLarge(limit);
    // fflate's stream neither notices a missing trailer nor checks it, so compare the length
    // the trailer records (modulo 2^32) with what came out; it catches truncated codes.
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
    if (data.length < 18 || view.getUint32(data.length - 4, true) !== bytes.length % 2 ** 32) {
      return failure(new Error('unexpected end of file'));
    }
    return { ok: true, bytes };
  },
};

/** The engine to use here: the platform's streams when present, otherwise fflate. */
export function platformGzip(): GzipEngine {
  return typeof CompressionStream === 'function' && typeof DecompressionStream === 'function'
    ? streamGzip
    : fflateGzip;
}
