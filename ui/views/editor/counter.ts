// The character counter under a prompt text: the length in UTF-16 code units against the
// platform's soft limit, coloured as the text nears and passes it. It only informs.

export type CounterTone = 'normal' | 'near' | 'over';

export function counterText(length: number, limit: number | undefined): string {
  return limit === undefined ? `${length} chars` : `${length} / ${limit} chars`;
}

/** Red past 90 % of the limit, amber past 70 %, grey otherwise and without a limit. */
export function counterTone(length: number, limit: number | undefined): CounterTone {
  if (limit === undefined) return 'normal';
  const share = length / limit;
  if (share > 0.9) return 'over';
  if (share > 0.7) return 'near';
  return 'normal';
}
