// Reads a file offered for import: a backup, a prompt pack or an export from an earlier
// version. They share one shape (an object with a `prompts` list), so one reader takes them
// all. Only the containers are checked here; the records inside are checked where merged.
//
// A backup of a library with pictures can be gigabytes, so the file is read as a stream of
// bytes and never becomes one string: the walk below finds where each top-level member and each
// element of the prompt list begins and ends, and JSON.parse reads each of them alone. The walk
// looks at the structure only and jumps through string contents with `indexOf`: the general
// streaming JSON parsers step through every character of the pictures' base64 text and took
// about ten times as long.
import type { SortOrder } from '../model/records';
import { concatBytes } from './bytes';

/** What the file holds besides its prompts, which are handed over one at a time. */
interface ImportFileLists {
  promptCount: number;
  folders?: unknown[];
  templates?: unknown[];
  stylePresets?: unknown[];
  sortBy?: SortOrder;
}

export type ImportFileResult =
  { ok: true; value: ImportFileLists } | { ok: false; message: string };

/** Receives each element of the prompt list with the number of bytes it took in the file. */
export type PromptVisitor = (value: unknown, bytes: number) => void | Promise<void>;

const SORT_ORDERS: readonly string[] = [
  'newest',
  'oldest',
  'rating',
  'alpha',
] satisfies SortOrder[];

/**
 * Reads the file, handing every element of its prompt list to `visit` in order (awaited before
 * the next is read). A file that is not JSON, or not an object with a list of prompts, gives
 * its reason; the elements read before the fault was found have been handed over. What `visit`
 * throws ends the reading and is thrown on.
 */
export async function readImportFile(
  stream: ReadableStream<Uint8Array>,
  visit: PromptVisitor,
): Promise<ImportFileResult> {
  const walk = new FileWalk(visit);
  const reader = stream.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      await walk.push(value);
    }
    return walk.finish();
  } catch (error) {
    if (error instanceof VisitFailed) throw error.cause;
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  } finally {
    reader.releaseLock();
  }
}

/** What the visitor threw, carried out of the walk unchanged: it is no fault of the file. */
class VisitFailed {
  constructor(readonly cause: unknown) {}
}

/** What an import reads a file through: a File is one. */
export type ImportSource = Pick<Blob, 'size' | 'slice'>;

/**
 * The file's bytes a few megabytes at a time, each piece read only once the reader wants it.
 * `Blob.stream()` in WebKit reads the whole file ahead of a slow reader, so an import that stores
 * pictures as it goes held most of a 1.4 GB file in memory.
 */
export function fileChunks(file: ImportSource, chunkBytes = 4 << 20): ReadableStream<Uint8Array> {
  let at = 0;
  return new ReadableStream<Uint8Array>(
    {
      async pull(controller) {
        if (at >= file.size) {
          controller.close();
          return;
        }
        const piece = file.slice(at, at + chunkBytes);
        at += chunkBytes;
        controller.enqueue(new Uint8Array(await piece.arrayBuffer()));
      },
    },
    { highWaterMark: 0 },
  );
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;

function isSpace(byte: number): boolean {
  return byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09;
}

/**
 * Finds where one JSON value ends, chunk after chunk. It does not check the value: the text it
 * marks goes to JSON.parse, which does.
 */
class ValueEnd {
  private depth = 0;
  private inString = false;
  private escaped = false;
  private scalar = false;

  constructor(private readonly backslashes: NextBackslash) {}

  /** The index just past the value's last byte, or -1 when the value goes on past the chunk. */
  scan(chunk: Uint8Array, from: number): number {
    let i = from;
    while (i < chunk.length) {
      if (this.escaped) {
        this.escaped = false;
        i += 1;
        continue;
      }
      if (this.inString) {
        const quote = chunk.indexOf(QUOTE, i);
        const backslash = this.backslashes.find(chunk, i);
        if (backslash >= 0 && (quote < 0 || backslash < quote)) {
          this.escaped = true;
          i = backslash + 1;
          continue;
        }
        if (quote < 0) return -1;
        this.inString = false;
        i = quote + 1;
        if (this.depth === 0) return i;
        continue;
      }
      const byte = chunk[i]!;
      if (byte === QUOTE) {
        this.inString = true;
      } else if (byte === 0x7b || byte === 0x5b) {
        this.depth += 1;
      } else if (byte === 0x7d || byte === 0x5d) {
        // A bracket that closes nothing of this value ends a number or literal before it.
        if (this.depth === 0) return i;
        this.depth -= 1;
        if (this.depth === 0) return i + 1;
      } else if (this.depth === 0 && (byte === 0x2c || isSpace(byte))) {
        if (this.scalar) return i;
      } else if (this.depth === 0) {
        this.scalar = true;
      }
      i += 1;
    }
    return -1;
  }
}

/**
 * The next backslash of a chunk, remembered: a chunk of many short strings without one is then
 * searched once, not once per string.
 */
class NextBackslash {
  private chunk: Uint8Array | undefined;
  private at = -1;

  find(chunk: Uint8Array, from: number): number {
    if (this.chunk !== chunk || (this.at >= 0 && this.at < from)) {
      this.chunk = chunk;
      this.at = chunk.indexOf(BACKSLASH, from);
    }
    return this.at;
  }
}

type Expecting =
  | 'object'
  | 'first key'
  | 'key'
  | 'colon'
  | 'value'
  | 'after member'
  | 'first element'
  | 'element'
  | 'after element'
  | 'end';

/** The walk through the top-level object, holding the bytes of the value being read. */
class FileWalk {
  private expecting: Expecting = 'object';
  private readonly decoder = new TextDecoder();
  private readonly backslashes = new NextBackslash();
  /** Set while a key, a member's value or an element is being read. */
  private value: ValueEnd | undefined;
  private pieces: Uint8Array[] = [];
  private key = '';
  private sawPrompts = false;
  private readonly members = new Map<string, unknown>();
  private promptCount = 0;

  constructor(private readonly visit: PromptVisitor) {}

  async push(chunk: Uint8Array): Promise<void> {
    let i = 0;
    while (i < chunk.length) {
      if (this.value !== undefined) {
        const end = this.value.scan(chunk, i);
        this.pieces.push(chunk.subarray(i, end < 0 ? chunk.length : end));
        if (end < 0) return;
        // Awaited only when the visitor has work under way: an await for each of 100,000
        // prompts costs more than reading them.
        const visited = this.valueRead();
        if (visited !== undefined) await visited;
        i = end;
        continue;
      }
      const byte = chunk[i]!;
      if (isSpace(byte)) {
        i += 1;
      } else if (this.startsValue(byte)) {
        this.value = new ValueEnd(this.backslashes);
      } else {
        this.structural(byte);
        i += 1;
      }
    }
  }

  finish(): ImportFileResult {
    if (this.expecting !== 'end') throw new SyntaxError('Unexpected end of the file');
    if (!this.sawPrompts) {
      return { ok: false, message: 'Not a Lumicrate file: it holds no list of prompts' };
    }
    const value: ImportFileLists = { promptCount: this.promptCount };
    for (const key of ['folders', 'templates', 'stylePresets'] as const) {
      const list = this.members.get(key);
      if (Array.isArray(list)) value[key] = list;
    }
    const sortBy = this.members.get('sortBy');
    if (typeof sortBy === 'string' && SORT_ORDERS.includes(sortBy)) {
      value.sortBy = sortBy as SortOrder;
    }
    return { ok: true, value };
  }

  /** Whether a key, a member's value or an element starts at this byte. */
  private startsValue(byte: number): boolean {
    switch (this.expecting) {
      case 'first key':
      case 'key':
        return byte === QUOTE;
      case 'value':
        // The prompt list is not read whole: its elements are, one at a time.
        if (this.key !== 'prompts' || byte !== 0x5b) return true;
        this.sawPrompts = true;
        return false;
      case 'first element':
        return byte !== 0x5d;
      case 'element':
        return true;
      default:
        return false;
    }
  }

  private structural(byte: number): void {
    const unexpected = () =>
      new SyntaxError(`Unexpected "${String.fromCharCode(byte)}" where ${this.expecting} was due`);
    switch (this.expecting) {
      case 'object':
        if (byte !== 0x7b) throw new SyntaxError('Not a Lumicrate file: not a JSON object');
        this.expecting = 'first key';
        return;
      case 'first key':
        if (byte !== 0x7d) throw unexpected();
        this.expecting = 'end';
        return;
      case 'colon':
        if (byte !== 0x3a) throw unexpected();
        this.expecting = 'value';
        return;
      case 'value':
        // The opening bracket of the prompt list.
        this.expecting = 'first element';
        return;
      case 'after member':
        if (byte === 0x2c) this.expecting = 'key';
        else if (byte === 0x7d) this.expecting = 'end';
        else throw unexpected();
        return;
      case 'first element':
        // The closing bracket of an empty prompt list.
        this.expecting = 'after member';
        return;
      case 'after element':
        if (byte === 0x2c) this.expecting = 'element';
        else if (byte === 0x5d) this.expecting = 'after member';
        else throw unexpected();
        return;
      default:
        throw unexpected();
    }
  }

  /**
   * The value just read: a key, a member's value, or an element of the prompt list. A promise
   * only when the visitor gave one, which must be awaited before the next value.
   */
  private valueRead(): Promise<void> | undefined {
    const bytes = this.pieces.length === 1 ? this.pieces[0]! : concatBytes(this.pieces);
    this.pieces = [];
    this.value = undefined;
    const parsed: unknown = JSON.parse(this.decoder.decode(bytes));
    switch (this.expecting) {
      case 'first key':
      case 'key':
        this.key = parsed as string;
        if (this.key === 'prompts' && this.sawPrompts) {
          throw new SyntaxError('The file holds two lists of prompts');
        }
        this.expecting = 'colon';
        return;
      case 'value':
        this.members.set(this.key, parsed);
        this.expecting = 'after member';
        return;
      default: {
        this.promptCount += 1;
        this.expecting = 'after element';
        let visited: void | Promise<void>;
        try {
          visited = this.visit(parsed, bytes.length);
        } catch (error) {
          throw new VisitFailed(error);
        }
        return visited?.catch((error: unknown) => {
          throw new VisitFailed(error);
        });
      }
    }
  }
}
