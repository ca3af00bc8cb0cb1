// Everything the window shows, as one immutable snapshot: the library itself (persisted) and the
// view state (filters, selection, open dialogs, toast), which every start begins afresh.

import { DEFAULT_FOLDERS } from '../model/catalogues';
import type { StorageFallback } from '../storage/LibraryStorage';
import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder, HistoryEntry, Prompt, StylePreset, Template } from '../model/records';
import type { GraphChoices } from '../formats/graphFields';
import type { ThemeChoice } from '../model/theme';
import type { ViewState } from './browsing';
import type { PendingDeletion, PendingTagChange } from './messages';

/**
 * What the prompt editor is open on: an empty object for a new prompt, a stored Prompt to edit
 * it, or a prepared record without an id (a variation, a prompt from a template, a restored
 * version before it is saved) that opens as a new prompt filled in.
 */
export type PromptDraft = { [K in keyof Prompt]?: Prompt[K] | null };

interface HistoryView {
  promptId: string;
  /** Newest first. */
  entries: readonly DeepReadonly<HistoryEntry>[];
  title: string | undefined;
}

/**
 * A toast; the serial tells two equal messages in a row apart, so the second restarts the timer.
 * A failure looks and is announced unlike a success.
 */
interface Toast {
  message: string;
  serial: number;
  tone: 'success' | 'failure';
}

/**
 * The records are shared by every snapshot and by what storage was last told, so none is changed
 * in place: typed read-only all the way down here, and frozen by the controller's tests, a change
 * makes a new one.
 */
export interface LibraryState extends ViewState {
  /** True until the start-up load has ended; only the loading screen shows meanwhile. */
  loading: boolean;
  prompts: readonly DeepReadonly<Prompt>[];
  /** The whole folder list, the two system folders included. */
  folders: readonly DeepReadonly<Folder>[];
  templates: readonly DeepReadonly<Template>[];
  stylePresets: readonly DeepReadonly<StylePreset>[];
  /** The fields chosen by hand for node graphs, by graph fingerprint, followed by imports. */
  graphChoices: GraphChoices;
  /** The look chosen in the sidebar; stored, and followed by the window's frame too. */
  theme: ThemeChoice;
  /**
   * The ids of the prompts with at least one earlier version kept, as the load found them and
   * the saves since changed them: the search's `has:history` reads it.
   */
  promptsWithHistory: ReadonlySet<string>;

  selectionMode: boolean;
  /** The selected prompt ids, in the order in which they were selected. */
  selectedIds: ReadonlySet<string>;
  sidebarCollapsed: boolean;

  editorTarget: DeepReadonly<PromptDraft> | null;
  folderEditorTarget: DeepReadonly<Partial<Folder>> | null;
  pendingDeletion: PendingDeletion | null;
  templatesManagerOpen: boolean;
  templateBeingFilled: DeepReadonly<Template> | null;
  stylePresetsManagerOpen: boolean;
  historyView: HistoryView | null;
  statisticsOpen: boolean;
  helpOpen: boolean;
  tagsManagerOpen: boolean;
  /** The selection mode's dialog that adds tags to the selected prompts or removes them. */
  bulkTags: 'add' | 'remove' | null;
  pendingTagChange: PendingTagChange | null;
  qrPrompt: DeepReadonly<Prompt> | null;
  /** null: closed; '': the dialog takes a pasted code; any other text: the code to copy. */
  shareCodeText: string | null;
  toast: Toast | null;
  /** What long work is under way (an export, an import, the daily backup), once it passed a second. */
  working: string | null;

  /**
   * Why the library could not be opened, if it could not: the start-up load failed, or the
   * storage service failed later. The library on screen may then be empty, partial or old, so
   * nothing of it is written back until a load succeeds: a save would replace the stored library
   * with it, or go where the next start does not look.
   */
  loadFailure: string | null;
  /** Set when storage answers from the browser's own store (the page runs without the host). */
  storageFallback: StorageFallback | null;
}

export const INITIAL_STATE: LibraryState = {
  loading: true,
  prompts: [],
  folders: DEFAULT_FOLDERS,
  templates: [],
  stylePresets: [],
  graphChoices: {},
  theme: 'system',
  promptsWithHistory: new Set(),
  sortBy: 'newest',

  activeFolder: 'all',
  searchText: '',
  typeFilter: 'all',
  activeTags: new Set(),
  tagMode: 'or',
  variationGroup: null,
  selectionMode: false,
  selectedIds: new Set(),
  sidebarCollapsed: false,

  editorTarget: null,
  folderEditorTarget: null,
  pendingDeletion: null,
  templatesManagerOpen: false,
  templateBeingFilled: null,
  stylePresetsManagerOpen: false,
  historyView: null,
  statisticsOpen: false,
  helpOpen: false,
  tagsManagerOpen: false,
  bulkTags: null,
  pendingTagChange: null,
  qrPrompt: null,
  shareCodeText: null,
  toast: null,
  working: null,

  loadFailure: null,
  storageFallback: null,
};
