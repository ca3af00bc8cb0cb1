import { useVirtualizer } from '@tanstack/react-virtual';
import { Filter, Image, Plus, Search } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder, Prompt } from '../model/records';
import { CARD_GAP, gridLayout } from './gridLayout';
import PromptCard, { type PromptCardActions } from './PromptCard';
import styles from './PromptGrid.module.css';
import form from './widgets/Form.module.css';
import { useController, useLibrary } from './useLibrary';

/**
 * The mark a benchmark reads: the first frame that shows the library after the window opens,
 * its cards or that it has none.
 */
const GRID_VISIBLE_MARK = 'lumicrate:grid-visible';
let gridShown = false;

function markGridShown(): void {
  if (gridShown) return;
  gridShown = true;
  requestAnimationFrame(() => performance.mark(GRID_VISIBLE_MARK));
}

/** Height of a card below its square picture, until the row has been measured. */
const ESTIMATED_BODY = 96;

/**
 * The visible prompts as rows of cards. Only the rows on screen (and a few beside them) are in
 * the document, so a library of tens of thousands of prompts scrolls and filters smoothly.
 */
export default function PromptGrid() {
  const controller = useController();
  const state = useLibrary(controller);
  const { visiblePrompts, variationSizes, folderCounts } = controller.derived(state);

  const actions = useMemo<PromptCardActions>(
    () => ({
      onEdit: controller.editPrompt,
      onDelete: controller.askToDeletePrompt,
      onToggleFav: (id) => void controller.toggleFavorite(id),
      onRate: (id, rating) => void controller.rate(id, rating),
      onCopy: (prompt) => void controller.copyPromptText(prompt),
      onDuplicate: (prompt) => void controller.duplicate(prompt),
      onPin: (id) => void controller.togglePin(id),
      onCreateVariation: (prompt) => void controller.createVariation(prompt),
      onViewVariations: controller.showVariationGroup,
      onToggleSelect: controller.toggleSelected,
    }),
    [controller],
  );

  if (visiblePrompts.length === 0) {
    // The notice above says why the library is not on screen; "No prompts yet" would not be true.
    if (state.loadFailure !== null) return null;
    const folderEmpty = (folderCounts.get(state.activeFolder) ?? 0) === 0;
    if (state.searchText !== '') {
      return (
        <Empty icon={<Search size={44} aria-hidden="true" />}>
          <p className={styles.emptyText}>No prompts match "{state.searchText}"</p>
        </Empty>
      );
    }
    if (folderEmpty) {
      return (
        <Empty icon={<Image size={44} aria-hidden="true" />}>
          <p className={styles.emptyText}>No prompts yet</p>
          <button type="button" className={form.primary} onClick={controller.newPrompt}>
            <Plus size={16} aria-hidden="true" />
            Add your first prompt
          </button>
        </Empty>
      );
    }
    return (
      <Empty icon={<Filter size={44} aria-hidden="true" />}>
        <p className={styles.emptyText}>No prompts match the filters</p>
        <button
          type="button"
          className={form.secondary}
          onClick={() => {
            controller.clearTags();
            controller.setTypeFilter('all');
            controller.close('variationGroup');
          }}
        >
          Clear filters
        </button>
      </Empty>
    );
  }

  return (
    <VirtualGrid
      prompts={visiblePrompts}
      variationSizes={variationSizes}
      state={{
        folders: state.folders,
        selectionMode: state.selectionMode,
        selectedIds: state.selectedIds,
      }}
      actions={actions}
    />
  );
}

function Empty({ icon, children }: { icon: ReactNode; children: ReactNode }) {
  useEffect(markGridShown, []);
  return (
    <div className={styles.empty}>
      <span className={styles.emptyIcon}>{icon}</span>
      {children}
    </div>
  );
}

interface VirtualGridProps {
  prompts: readonly DeepReadonly<Prompt>[];
  variationSizes: ReadonlyMap<string, number>;
  state: {
    folders: readonly DeepReadonly<Folder>[];
    selectionMode: boolean;
    selectedIds: ReadonlySet<string>;
  };
  actions: PromptCardActions;
}

function VirtualGrid({ prompts, variationSizes, state, actions }: VirtualGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [listTop, setListTop] = useState(0);

  useLayoutEffect(() => {
    const element = list.current;
    if (element === null) return;
    const measure = () => {
      setWidth(element.clientWidth);
      setListTop(element.offsetTop);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const { columns, cardWidth } = gridLayout(width);
  const rows = Math.ceil(prompts.length / columns);
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scroller.current,
    estimateSize: () => cardWidth + ESTIMATED_BODY,
    gap: CARD_GAP,
    overscan: 1,
    scrollMargin: listTop,
  });

  useEffect(markGridShown, []);

  // Rows change height when the width changes; measure them again.
  useLayoutEffect(() => {
    virtualizer.measure();
  }, [virtualizer, columns, cardWidth]);

  const count = prompts.length;
  return (
    <div ref={scroller} className={styles.scroller}>
      <p className={styles.count}>
        {count} {count === 1 ? 'prompt' : 'prompts'}
      </p>
      <div ref={list} className={styles.list} style={{ height: virtualizer.getTotalSize() }}>
        {width > 0 &&
          virtualizer.getVirtualItems().map((row) => (
            <div
              key={row.key}
              ref={virtualizer.measureElement}
              data-index={row.index}
              className={styles.row}
              style={{
                transform: `translateY(${row.start - listTop}px)`,
                gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
                columnGap: CARD_GAP,
              }}
            >
              {/* Cards are kept by their place in the row, so a search that changes what the grid
                  shows updates the cards on screen instead of making new ones. */}
              {prompts.slice(row.index * columns, (row.index + 1) * columns).map((prompt, slot) => (
                <PromptCard
                  key={slot}
                  prompt={prompt}
                  folders={state.folders}
                  variationCount={
                    prompt.variationGroup ? (variationSizes.get(prompt.variationGroup) ?? 0) : 0
                  }
                  selectionMode={state.selectionMode}
                  selected={state.selectedIds.has(prompt.id)}
                  {...actions}
                />
              ))}
            </div>
          ))}
      </div>
    </div>
  );
}
