import { Star } from 'lucide-react';
import type { MouseEvent } from 'react';

import styles from './StarRating.module.css';

const STARS = [1, 2, 3, 4, 5];

/** What a click on star k sets: k, or 0 when k is the current rating. */
function ratingAfterClick(rating: number, star: number): number {
  return star === rating ? 0 : star;
}

interface StarRatingProps {
  /** 0 to 5; a fraction (from imported data) fills the whole stars below it. */
  rating: number;
  onChange?: (rating: number) => void;
  size?: number;
}

/**
 * Five stars, star k filled while k is not above the rating. A click on a star never reaches
 * what holds the stars (a card would open otherwise), whether or not the stars can be changed.
 */
export default function StarRating({ rating, onChange, size = 16 }: StarRatingProps) {
  const consume = (event: MouseEvent) => event.stopPropagation();
  return (
    <div
      className={styles.stars}
      role={onChange ? 'group' : 'img'}
      aria-label={`Rating: ${Math.floor(rating)} of 5`}
      onClick={consume}
    >
      {STARS.map((star) => {
        const icon = (
          <Star
            size={size}
            className={star <= rating ? styles.filled : styles.empty}
            aria-hidden="true"
          />
        );
        return onChange ? (
          <button
            key={star}
            type="button"
            className={styles.star}
            aria-label={`Rate ${star} star${star === 1 ? '' : 's'}`}
            aria-pressed={star <= rating}
            onClick={(event) => {
              event.stopPropagation();
              onChange(ratingAfterClick(rating, star));
            }}
          >
            {icon}
          </button>
        ) : (
          <span key={star} className={styles.still}>
            {icon}
          </span>
        );
      })}
    </div>
  );
}
