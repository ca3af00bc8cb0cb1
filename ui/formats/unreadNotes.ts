// Generation data that no reader understood still reaches the prompt: its raw text goes into
// the notes under a line that says where in the file it was, so nothing the file said is lost.
import { generation, NOTHING, type Found } from './foundGeneration';
import { cutText } from './textLimits';

/** The most of a raw text kept in the notes, in bytes of UTF-8. */
export const UNREAD_NOTES_LIMIT = 16 * 1024;

/**
 * A setting generation data names and other texts a picture carries (a camera's make, an
 * editor's name, a caption of "steps leading to the sea") do not: one of these words as a key,
 * before ":" or "=", or as a JSON member's name ("negative_prompt": …, a node graph's
 * "class_type" or "widgets_values").
 */
const GENERATION_WORDS =
  /(?:prompt|seed|steps|sampler|cfg|guidance|negative|workflow|checkpoint|class_type|widgets_values)\w{0,40}"?\s*[:=]/i;

/** A text, and where in the file it was, for the first line of the notes. */
export interface PlacedText {
  where: string;
  text: string;
}

/**
 * The first text that looks like generation data, as notes: "Generation data from {where}, not
 * read:" and the text, cut at a line's end within UNREAD_NOTES_LIMIT bytes and ended by "…".
 */
export function fromUnreadTexts(texts: readonly PlacedText[]): Found {
  for (const { where, text } of texts) {
    const trimmed = text.trim();
    // Only the start is searched: the text may hold megabytes.
    if (!GENERATION_WORDS.test(trimmed.slice(0, UNREAD_NOTES_LIMIT))) continue;
    let kept = cutText(trimmed, UNREAD_NOTES_LIMIT);
    if (kept !== trimmed) {
      const lineEnd = kept.lastIndexOf('\n');
      kept = `${lineEnd > 0 ? kept.slice(0, lineEnd) : kept}\n…`;
    }
    return generation('unread', '', '', [], `Generation data from ${where}, not read:\n${kept}`);
  }
  return NOTHING;
}
