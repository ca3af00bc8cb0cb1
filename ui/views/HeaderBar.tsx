import {
  FileSpreadsheet,
  Film,
  Image,
  LayoutGrid,
  ListChecks,
  Plus,
  Search,
  SquareCheck,
  X,
} from 'lucide-react';
import { useId, type RefObject } from 'react';

import type { SortOrder } from '../model/records';
import styles from './HeaderBar.module.css';
import SearchHint from './SearchHint';
import SearchSyntax from './SearchSyntax';
import { useController, useLibrary } from './useLibrary';

const SORT_ORDERS: readonly [SortOrder, string][] = [
  ['newest', 'Newest'],
  ['oldest', 'Oldest'],
  ['rating', 'Top Rated'],
  ['alpha', 'A → Z'],
];

// Each with the icon it shows in a narrow window, where the words would not fit.
const TYPE_FILTERS = [
  ['all', 'All', LayoutGrid],
  ['image', 'Images', Image],
  ['video', 'Videos', Film],
] as const;

/**
 * The header keeps its full look while the window leaves it room; in a narrower one the search box
 * gives way first, then the type filter, the CSV button and "Add Prompt" show their icons alone
 * (their words stay as their names, and as tooltips).
 */
export default function HeaderBar({
  searchBox,
}: {
  searchBox: RefObject<HTMLInputElement | null>;
}) {
  const controller = useController();
  const state = useLibrary(controller);
  const { searchProblems } = controller.derived(state);
  const hintId = useId();
  const title =
    state.folders.find((folder) => folder.id === state.activeFolder)?.name ?? 'All Prompts';
  const selected = state.selectedIds.size;
  const knownSort = SORT_ORDERS.some(([order]) => order === state.sortBy);
  const csvLabel = selected > 0 ? `Export ${selected} CSV` : 'Export All CSV';

  return (
    <header className={styles.bar}>
      <div className={styles.row}>
        <h1 className={styles.title} title={title}>
          {title}
        </h1>

        <div className={styles.controls}>
          <div className={styles.search}>
            <Search size={16} className={styles.searchIcon} aria-hidden="true" />
            <input
              ref={searchBox}
              type="text"
              className={styles.searchInput}
              placeholder="Search prompts, tags, notes..."
              aria-label="Search prompts"
              aria-describedby={hintId}
              value={state.searchText}
              onChange={(event) => controller.setSearchText(event.currentTarget.value)}
            />
            {state.searchText !== '' && (
              <button
                type="button"
                className={styles.clearSearch}
                title="Clear search"
                aria-label="Clear search"
                onClick={() => {
                  controller.clearSearch();
                  searchBox.current?.focus();
                }}
              >
                <X size={14} aria-hidden="true" />
              </button>
            )}
            <SearchHint id={hintId} problems={searchProblems} />
          </div>
          <SearchSyntax />

          <select
            className={styles.sort}
            aria-label="Sort order"
            value={state.sortBy}
            onChange={(event) => controller.setSortOrder(event.currentTarget.value as SortOrder)}
          >
            {!knownSort && <option value={state.sortBy}>{state.sortBy}</option>}
            {SORT_ORDERS.map(([order, label]) => (
              <option key={order} value={order}>
                {label}
              </option>
            ))}
          </select>

          <div className={styles.typeFilter} role="group" aria-label="Prompt type">
            {TYPE_FILTERS.map(([type, label, Icon]) => (
              <button
                key={type}
                type="button"
                className={state.typeFilter === type ? styles.typeActive : styles.type}
                title={label}
                aria-pressed={state.typeFilter === type}
                onClick={() => controller.setTypeFilter(type)}
              >
                <Icon size={15} className={styles.narrowIcon} aria-hidden="true" />
                <span className={styles.label}>{label}</span>
              </button>
            ))}
          </div>

          <SelectionModeButton on={state.selectionMode} onToggle={controller.toggleSelectionMode} />
        </div>

        <div className={styles.actions}>
          {state.selectionMode && (
            <button
              type="button"
              className={styles.csv}
              title="Export as CSV — auto-detects types"
              aria-label={csvLabel}
              onClick={() => void controller.exportCsv()}
            >
              <FileSpreadsheet size={16} className={styles.narrowIcon} aria-hidden="true" />
              {selected > 0 && (
                <span className={styles.narrowCount} aria-hidden="true">
                  {selected}
                </span>
              )}
              <span className={styles.label}>{csvLabel}</span>
            </button>
          )}
          <button
            type="button"
            className={styles.addPrompt}
            title="Add Prompt"
            onClick={controller.newPrompt}
          >
            <Plus size={16} aria-hidden="true" />
            <span className={styles.label}>Add Prompt</span>
          </button>
        </div>
      </div>
    </header>
  );
}

function SelectionModeButton({ on, onToggle }: { on: boolean; onToggle: () => void }) {
  const label = on ? 'Exit selection mode' : 'Select prompts for CSV export';
  const Icon = on ? SquareCheck : ListChecks;
  return (
    <button
      type="button"
      className={on ? styles.selectOn : styles.select}
      title={label}
      aria-label={label}
      aria-pressed={on}
      onClick={onToggle}
    >
      <Icon size={17} aria-hidden="true" />
    </button>
  );
}
