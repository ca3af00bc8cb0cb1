// How the grid fills its width: as many columns of at least 220 pixels as fit, 18 pixels apart,
// all of one width.

const MIN_CARD_WIDTH = 220;
export const CARD_GAP = 18;

export interface GridLayout {
  columns: number;
  cardWidth: number;
}

export function gridLayout(width: number): GridLayout {
  const columns = Math.max(1, Math.floor((width + CARD_GAP) / (MIN_CARD_WIDTH + CARD_GAP)));
  const cardWidth = Math.max(0, (width - CARD_GAP * (columns - 1)) / columns);
  return { columns, cardWidth };
}
