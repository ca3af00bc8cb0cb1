// Substring searches over one text of each record, as a search box is typed into: the text is
// made once per record version, and a search that extends an earlier one looks only at that
// one's matches, from where each was found.

/**
 * One text of each record of a library array, by position. The library's records are never
 * changed in place, so a record's identity stands for its version: a new array makes texts only
 * for records not seen before.
 */
export class RecordTexts<R extends object> {
  private records: readonly R[] = [];
  private texts: string[] = [];
  private readonly made = new WeakMap<R, string>();

  constructor(private readonly textOf: (record: R) => string) {}

  /** The texts of the records, by position. */
  of(records: readonly R[]): readonly string[] {
    if (records === this.records) return this.texts;
    const texts: string[] = []; // grown by push: see `pick` in browsing.ts
    for (let index = 0; index < records.length; index++) {
      const record = records[index] as R;
      texts.push(
        record === this.records[index] ? (this.texts[index] as string) : this.make(record),
      );
    }
    this.records = records;
    this.texts = texts;
    return texts;
  }

  private make(record: R): string {
    let text = this.made.get(record);
    if (text === undefined) {
      text = this.textOf(record);
      this.made.set(record, text);
    }
    return text;
  }
}

/** A search's result: the positions that matched, in library order, and where each matched. */
interface Found {
  matches: Int32Array;
  /** Where in the record's text the needle first is, for each match. */
  offsets: Int32Array;
}

/** How many searches of one view are remembered, for typing back and forth. */
const REMEMBERED_SEARCHES = 64;

/**
 * Searches one kind of record text for needles, remembering the searches made of the current
 * candidates. A text may join several fields with a character no search can hold; a needle that
 * holds it (pasted, never typed) is then looked for in each field alone (`fieldsOf`), so that it
 * cannot match across two.
 */
export class TextSearch<R extends object> {
  private records: readonly R[] = [];
  private candidates: readonly number[] | null = null;
  /** The searches of `candidates`, the last one last. */
  private readonly searches = new Map<string, Found>();

  constructor(
    private readonly texts: RecordTexts<R>,
    private readonly joined?: { separator: string; fieldsOf: (record: R) => string[] },
  ) {}

  /** The positions of the candidates (in library order) whose text holds the needle. */
  search(records: readonly R[], candidates: readonly number[], needle: string): Int32Array {
    if (this.acrossFields(needle)) return this.among(records, candidates, needle, true);
    if (records !== this.records || candidates !== this.candidates) {
      this.records = records;
      this.candidates = candidates;
      this.searches.clear();
    }
    const known = this.searches.get(needle);
    if (known !== undefined) {
      this.remember(needle, known);
      return known.matches;
    }
    let base: { needle: string; found: Found } | undefined;
    for (const [earlier, found] of this.searches) {
      if (
        needle.includes(earlier) &&
        (base === undefined || found.matches.length <= base.found.matches.length)
      ) {
        base = { needle: earlier, found };
      }
    }
    const texts = this.texts.of(records);
    const found =
      base === undefined
        ? scan(texts, candidates, null, needle)
        : scan(
            texts,
            base.found.matches,
            needle.startsWith(base.needle) ? base.found.offsets : null,
            needle,
          );
    this.remember(needle, found);
    return found.matches;
  }

  /**
   * The positions (of few records) whose text holds the needle, or (`holding` false) does not:
   * each text read where it is, nothing remembered.
   */
  among(
    records: readonly R[],
    positions: ArrayLike<number>,
    needle: string,
    holding: boolean,
  ): Int32Array {
    const kept = new Int32Array(positions.length);
    let count = 0;
    const { joined } = this;
    if (joined !== undefined && this.acrossFields(needle)) {
      for (let k = 0; k < positions.length; k++) {
        const index = positions[k] as number;
        const fields = joined.fieldsOf(records[index] as R);
        if (fields.some((field) => field.includes(needle)) === holding) kept[count++] = index;
      }
      return kept.slice(0, count);
    }
    const texts = this.texts.of(records);
    for (let k = 0; k < positions.length; k++) {
      const index = positions[k] as number;
      if ((texts[index] as string).includes(needle) === holding) kept[count++] = index;
    }
    return kept.slice(0, count);
  }

  /** Whether the needle holds the character that joins fields, and so must be looked for in each. */
  private acrossFields(needle: string): boolean {
    return this.joined !== undefined && needle.includes(this.joined.separator);
  }

  private remember(needle: string, found: Found): void {
    this.searches.delete(needle);
    this.searches.set(needle, found);
    if (this.searches.size > REMEMBERED_SEARCHES) {
      this.searches.delete(this.searches.keys().next().value as string);
    }
  }
}

/** Searches the positions, each from its offset when given (where a prefix of the needle is). */
function scan(
  texts: readonly string[],
  positions: ArrayLike<number>,
  offsets: Int32Array | null,
  needle: string,
): Found {
  const matches = new Int32Array(positions.length);
  const at = new Int32Array(positions.length);
  let count = 0;
  for (let k = 0; k < positions.length; k++) {
    const index = positions[k] as number;
    const offset = (texts[index] as string).indexOf(needle, offsets === null ? 0 : offsets[k]);
    if (offset < 0) continue;
    matches[count] = index;
    at[count++] = offset;
  }
  return { matches: matches.slice(0, count), offsets: at.slice(0, count) };
}
