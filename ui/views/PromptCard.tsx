import { Check, Copy, FolderOpen, GitBranch, Heart, Image, Pin, Sparkles } from 'lucide-react';
import { memo, useEffect, useState, type CSSProperties, type KeyboardEvent } from 'react';

import type { DeepReadonly } from '../model/deepReadonly';
import { isVideo, type Folder, type Prompt } from '../model/records';
import { folderShown, pictureSources, videoChips } from './cardFacts';
import CardMenu, { type CardMenuActions } from './CardMenu';
import { folderColour } from './folderLook';
import styles from './PromptCard.module.css';
import StarRating from './widgets/StarRating';

export interface PromptCardActions extends CardMenuActions {
  onToggleFav: (id: string) => void;
  onRate: (id: string, rating: number) => void;
  onViewVariations: (group: string) => void;
  onToggleSelect: (id: string) => void;
}

interface PromptCardProps extends PromptCardActions {
  prompt: DeepReadonly<Prompt>;
  folders: readonly DeepReadonly<Folder>[];
  /** Members of the prompt's variation group; 0 when it has none. */
  variationCount: number;
  selectionMode: boolean;
  selected: boolean;
}

/**
 * One prompt as a tile: picture, title and quick actions. A click where no control is opens the
 * editor, or in selection mode selects; Enter does the same for a card reached with Tab.
 */
function PromptCard({
  prompt,
  folders,
  variationCount,
  selectionMode,
  selected,
  ...actions
}: PromptCardProps) {
  // The grid keeps a card by its place and hands it another prompt when the list changes; the
  // menu belongs to the prompt it was opened on.
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const menuOpen = menuFor === prompt.id;
  const title = prompt.title ? prompt.title : 'Untitled';
  const sources = pictureSources(prompt);
  const folder = folderShown(prompt, folders);
  const chips = videoChips(prompt);

  const activate = () => {
    if (selectionMode) actions.onToggleSelect(prompt.id);
    else actions.onEdit(prompt);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.target === event.currentTarget && event.key === 'Enter') {
      event.preventDefault();
      activate();
    }
  };

  const classes = [styles.card];
  if (selected && selectionMode) classes.push(styles.selected);
  if (menuOpen) classes.push(styles.menuOpen);

  return (
    <article
      className={classes.join(' ')}
      tabIndex={0}
      aria-label={title}
      onClick={activate}
      onKeyDown={onKeyDown}
    >
      <div className={styles.picture}>
        {/* A new picture starts again from its first source. */}
        <CardPicture key={sources.join(' ')} sources={sources} title={title} />
        {isVideo(prompt) && <span className={styles.videoLabel}>VIDEO</span>}
      </div>

      {prompt.pinned === true && !selectionMode && (
        <span className={styles.pin} title="Pinned">
          <Pin size={12} aria-label="Pinned" />
        </span>
      )}

      {selectionMode && (
        <button
          type="button"
          role="checkbox"
          aria-checked={selected}
          aria-label={`Select ${title}`}
          className={selected ? styles.checkboxOn : styles.checkbox}
          onClick={(event) => {
            event.stopPropagation();
            actions.onToggleSelect(prompt.id);
          }}
        >
          {selected && <Check size={14} strokeWidth={3} aria-hidden="true" />}
        </button>
      )}

      <div className={styles.body}>
        <div className={styles.titleRow}>
          <h3 className={styles.title} title={title}>
            {title}
          </h3>
          {!selectionMode && (
            <div className={styles.quick}>
              <button
                type="button"
                className={styles.quickButton}
                title={prompt.favorite === true ? 'Remove from favorites' : 'Add to favorites'}
                aria-label={prompt.favorite === true ? 'Remove from favorites' : 'Add to favorites'}
                aria-pressed={prompt.favorite === true}
                onClick={(event) => {
                  event.stopPropagation();
                  actions.onToggleFav(prompt.id);
                }}
              >
                <Heart
                  size={16}
                  className={prompt.favorite === true ? styles.heartOn : styles.heartOff}
                  aria-hidden="true"
                />
              </button>
              <button
                type="button"
                className={styles.quickButton}
                title="Copy prompt"
                aria-label="Copy prompt"
                onClick={(event) => {
                  event.stopPropagation();
                  actions.onCopy(prompt);
                }}
              >
                <Copy size={15} aria-hidden="true" />
              </button>
              <CardMenu
                key={prompt.id}
                prompt={prompt}
                onOpenChange={(open) => setMenuFor(open ? prompt.id : null)}
                {...actions}
              />
            </div>
          )}
        </div>

        <StarRating
          rating={typeof prompt.rating === 'number' ? prompt.rating : 0}
          size={13}
          onChange={selectionMode ? undefined : (rating) => actions.onRate(prompt.id, rating)}
        />

        {(folder !== undefined || variationCount > 1) && (
          <div className={styles.labels}>
            {folder !== undefined && <FolderTag folder={folder} />}
            {variationCount > 1 && prompt.variationGroup && (
              <button
                type="button"
                className={styles.variations}
                title="Show this variation group"
                onClick={(event) => {
                  event.stopPropagation();
                  actions.onViewVariations(prompt.variationGroup as string);
                }}
              >
                <GitBranch size={11} aria-hidden="true" />
                {variationCount} var.
              </button>
            )}
          </div>
        )}

        {prompt.platform ? (
          <div className={styles.platform}>
            <Sparkles size={11} aria-hidden="true" />
            {prompt.platform}
          </div>
        ) : null}

        {chips.length > 0 && (
          <div className={styles.chips}>
            {chips.map((chip, index) => (
              <span key={index} className={styles.chip}>
                {chip}
              </span>
            ))}
          </div>
        )}
      </div>
    </article>
  );
}

function FolderTag({ folder }: { folder: DeepReadonly<Folder> }) {
  const colour = folderColour(folder);
  return (
    <span
      className={colour === undefined ? styles.folder : `${styles.folder} ${styles.folderColoured}`}
      style={colour === undefined ? undefined : ({ '--folder-colour': colour } as CSSProperties)}
    >
      <FolderOpen size={11} aria-hidden="true" />
      {folder.name}
    </span>
  );
}

export default memo(PromptCard);

/**
 * A picture the page still holds as data (one just added) is drawn only after this long: where the
 * host keeps pictures, it is stored by then and drawn from its thumbnail, and making an image of a
 * data URL of megabytes held up the window for a third of a second.
 */
export const DATA_PICTURE_DELAY_MS = 1000;

/** The card's picture: each source in turn while one fails to load, then "No image". */
function CardPicture({ sources, title }: { sources: readonly string[]; title: string }) {
  const [failed, setFailed] = useState(0);
  const source = sources[failed];
  const held = source?.startsWith('data:') ?? false;
  const [shown, setShown] = useState(!held);
  useEffect(() => {
    if (!held) return;
    const timer = setTimeout(() => setShown(true), DATA_PICTURE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [held]);
  if (source === undefined) {
    return (
      <div className={styles.noImage}>
        <Image size={32} aria-hidden="true" />
        <span>No image</span>
      </div>
    );
  }
  if (!shown) return null;
  return (
    <img
      src={source}
      alt={title}
      decoding="async"
      draggable={false}
      onError={() => setFailed((count) => count + 1)}
    />
  );
}
