// The one owner of the library while the window is open. It holds every record in memory,
// decides which dialog is open, and writes every change through storage. Each action changes
// the state first, so the window shows it at once, and then awaits its storage calls; dialogs
// close and toasts appear only once those have succeeded. A failing call stops the action where
// it is: the change stays on screen, the dialog stays open and no toast appears.

import { DEFAULT_FOLDERS } from '../client/catalogues';
import {
  PICTURE_KINDS,
  timestamp,
  type Folder,
  type HistoryEntry,
  type Prompt,
  type SortOrder,
  type StylePreset,
  type Template,
} from '../client/records';
import { BACKUP_MEDIA_TYPE, backupText, buildBackup, type BackupInput } from '../formats/backup';
import { buildCsv } from '../formats/csv';
import { backupFileName, csvFileName, exportFileName, packFileName } from '../formats/fileNames';
import type { GzipEngine } from '../formats/gzip';
import { readImportFile } from '../formats/importFile';
import { buildPack } from '../formats/pack';
import { encodeShareCode } from '../formats/shareCode';
import type { Compare } from './browsing';
import { deriveValues, type DerivedValues } from './derived';
import { keyEffect, type Closable, type KeyEffect, type KeyPress } from './keys';
import {
  FOLDERS_KEY,
  LAST_BACKUP_KEY,
  loadHistory,
  loadLists,
  loadPictures,
  recordHistory,
  saveAfterDeletion,
  saveAllPrompts,
  SORT_KEY,
  STYLES_KEY,
  TEMPLATES_KEY,
  type LibraryStorage,
  type StoredLists,
} from './libraryStorage';
import { INITIAL_STATE, type LibraryState, type PromptDraft } from './LibraryState';
import { mergeById } from './merge';
import {
  csvExportedMessage,
  importedMessage,
  movedMessage,
  packExportedMessage,
  shareImportedMessage,
  type PendingDeletion,
} from './messages';

/** A file handed to the platform's download facility, which puts it into Downloads. */
export interface DownloadFile {
  name: string;
  type: string;
  text: string;
}

export interface LibraryEnvironment {
  storage: LibraryStorage;
  /** Milliseconds since the epoch. */
  now: () => number;
  newId: () => string;
  clipboard: { writeText(text: string): Promise<void> };
  download: (file: DownloadFile) => void | Promise<void>;
  /** The user interface language's collation, one for the session. */
  compare: Compare;
  gzip?: GzipEngine;
}

/** Backups run at start-up once the last one is more than this old. */
export const BACKUP_INTERVAL_MS = 86_400_000;

/** A storage call, download or clipboard write refused: the action stops where it is. */
class CallFailed extends Error {
  constructor(readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause));
  }
}

type Patch = Partial<LibraryState>;

/** The lists stored whole under one key each, besides the prompts. */
type StoredList = 'folders' | 'templates' | 'stylePresets';
const LIST_KEYS: Record<StoredList, string> = {
  folders: FOLDERS_KEY,
  templates: TEMPLATES_KEY,
  stylePresets: STYLES_KEY,
};

/**
 * Views read the state with `getState` and `subscribe` and call one method per user action. An
 * action that writes resolves to whether it ran to the end; a refused call is not an error.
 */
export class LibraryController {
  private current: LibraryState = INITIAL_STATE;
  private readonly listeners = new Set<() => void>();
  private readonly env: LibraryEnvironment;
  private readonly derive: (state: LibraryState) => DerivedValues;
  private started: Promise<void> | undefined;
  private toastSerial = 0;
  /** Multi-call prompt writes, one after another (see `promptWrite`). */
  private promptWrites: Promise<unknown> = Promise.resolve();
  private queuedSaveAll: Promise<void> | undefined;

  constructor(env: LibraryEnvironment) {
    this.env = env;
    this.derive = deriveValues(env.compare);
  }

  readonly getState = (): LibraryState => this.current;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The visible prompts and the counts, for the given state (the current one by default). */
  derived(state: LibraryState = this.current): DerivedValues {
    return this.derive(state);
  }

  isOpen(target: Closable, state: LibraryState = this.current): boolean {
    switch (target) {
      case 'promptEditor':
        return state.editorTarget !== null;
      case 'folderEditor':
        return state.folderEditorTarget !== null;
      case 'templatesManager':
        return state.templatesManagerOpen;
      case 'templateFillIn':
        return state.templateBeingFilled !== null;
      case 'stylePresetsManager':
        return state.stylePresetsManagerOpen;
      case 'versionHistory':
        return state.historyView !== null;
      case 'statistics':
        return state.statisticsOpen;
      case 'help':
        return state.helpOpen;
      case 'qrShare':
        return state.qrPrompt !== null;
      case 'shareCode':
        return state.shareCodeText !== null;
      case 'variationGroup':
        return state.variationGroup !== null;
      case 'selectionMode':
        return state.selectionMode;
    }
  }

  /** Loads the library once; later calls return the same run. */
  start(): Promise<void> {
    this.started ??= this.load();
    return this.started;
  }

  private async load(): Promise<void> {
    let lists: StoredLists;
    let prompts: Prompt[];
    try {
      lists = await loadLists(this.env.storage);
      this.update({
        folders: lists.folders ?? DEFAULT_FOLDERS,
        sortBy: lists.sortBy,
        templates: lists.templates,
        stylePresets: lists.stylePresets,
      });
      prompts = await loadPictures(this.env.storage, lists.prompts);
    } catch (error) {
      this.noticeFallback();
      this.update({ loading: false, loadFailure: errorText(error) });
      return;
    }
    this.noticeFallback();
    this.update({ loading: false, prompts });
    if (prompts.length > 0) {
      await this.dailyBackup({
        prompts,
        folders: lists.folders ?? DEFAULT_FOLDERS,
        templates: lists.templates,
        stylePresets: lists.stylePresets,
        sortBy: lists.sortBy as SortOrder,
      });
    }
  }

  /** Writes a backup into Downloads when the last one is more than a day old; silent on failure. */
  private async dailyBackup(library: BackupInput): Promise<void> {
    try {
      const last = await this.env.storage.load<unknown>(LAST_BACKUP_KEY, undefined);
      const now = this.env.now();
      // A value that is not a readable time counts as none, or backups would stop for good.
      const lastTime = typeof last === 'string' ? Date.parse(last) : NaN;
      if (!Number.isNaN(lastTime) && now - lastTime <= BACKUP_INTERVAL_MS) return;
      const text = backupText(buildBackup(library, () => now));
      await this.env.download({
        name: backupFileName(new Date(now)),
        type: BACKUP_MEDIA_TYPE,
        text,
      });
      await this.env.storage.save(
        LAST_BACKUP_KEY,
        timestamp(() => now),
      );
      this.showToast('Daily backup saved to Downloads');
    } catch {
      // The next start tries again: the time of the last backup was not written.
    } finally {
      this.noticeFallback();
    }
  }

  showToast(message: string): void {
    this.toastSerial += 1;
    this.update({ toast: { message, serial: this.toastSerial } });
  }

  /** Called by the toast's timer; a newer toast than the one that timed out stays. */
  dismissToast(serial: number): void {
    if (this.current.toast?.serial === serial) this.update({ toast: null });
  }

  newPrompt(): void {
    this.update({ editorTarget: {} });
  }

  editPrompt(prompt: Prompt): void {
    this.update({ editorTarget: prompt });
  }

  /** Opens the folder editor on a folder, or blank for a new one. */
  openFolderEditor(folder?: Folder): void {
    this.update({ folderEditorTarget: folder ?? {} });
  }

  openTemplatesManager(): void {
    this.update({ templatesManagerOpen: true });
  }

  openStylePresetsManager(): void {
    this.update({ stylePresetsManagerOpen: true });
  }

  openStatistics(): void {
    this.update({ statisticsOpen: true });
  }

  openHelp(): void {
    this.update({ helpOpen: true });
  }

  /** Opens the share-code dialog ready for a pasted code. */
  openShareCodeImport(): void {
    this.update({ shareCodeText: '' });
  }

  /** Closes a dialog or leaves a view mode; what Escape closes, and each dialog's own close. */
  close(target: Closable): void {
    const patches: Record<Closable, Patch> = {
      promptEditor: { editorTarget: null },
      folderEditor: { folderEditorTarget: null },
      templatesManager: { templatesManagerOpen: false },
      templateFillIn: { templateBeingFilled: null },
      stylePresetsManager: { stylePresetsManagerOpen: false },
      versionHistory: { historyView: null },
      statistics: { statisticsOpen: false },
      help: { helpOpen: false },
      qrShare: { qrPrompt: null },
      shareCode: { shareCodeText: null },
      variationGroup: { variationGroup: null },
      selectionMode: { selectionMode: false, selectedIds: new Set() },
    };
    this.update(patches[target]);
  }

  setActiveFolder(folder: string): void {
    this.update({ activeFolder: folder });
  }

  setSearchText(text: string): void {
    this.update({ searchText: text });
  }

  clearSearch(): void {
    this.update({ searchText: '' });
  }

  toggleTag(tag: string): void {
    const tags = new Set(this.current.activeTags);
    if (!tags.delete(tag)) tags.add(tag);
    this.update({ activeTags: tags });
  }

  setTagMode(mode: 'or' | 'and'): void {
    this.update({ tagMode: mode });
  }

  clearTags(): void {
    this.update({ activeTags: new Set(), tagMode: 'or' });
  }

  showVariationGroup(group: string): void {
    this.update({ variationGroup: group });
  }

  setTypeFilter(type: 'all' | 'image' | 'video'): void {
    this.update({ typeFilter: type });
  }

  /** Sorts the grid and stores the choice without waiting; a failed save is not reported. */
  setSortOrder(order: SortOrder): void {
    this.update({ sortBy: order });
    void this.env.storage.save(SORT_KEY, order).then(
      () => this.noticeFallback(),
      () => this.noticeFallback(),
    );
  }

  toggleSidebar(): void {
    this.update({ sidebarCollapsed: !this.current.sidebarCollapsed });
  }

  /** Answers a key press on the window; the view suppresses the default and focuses the search. */
  pressKey(press: KeyPress): KeyEffect {
    const effect = keyEffect(press, (target) => this.isOpen(target));
    if (effect.type === 'close') this.close(effect.target);
    if (effect.type === 'newPrompt') this.newPrompt();
    return effect;
  }

  /** Stores the editor's finished record: an update keeps the old version in the history. */
  savePrompt(record: Prompt): Promise<boolean> {
    return this.write(async () => {
      const existing = this.current.prompts.find((prompt) => prompt.id === record.id);
      if (existing !== undefined) {
        await this.promptWrite(() => recordHistory(this.env.storage, existing, this.env.now));
      }
      const prompts = this.current.prompts;
      const index = prompts.findIndex((prompt) => prompt.id === record.id);
      this.update({
        prompts: index >= 0 ? replaceAt(prompts, index, record) : [record, ...prompts],
      });
      await this.saveAll();
      this.update({ editorTarget: null });
      this.showToast(existing !== undefined ? 'Prompt updated' : 'Prompt added');
    });
  }

  duplicate(prompt: Prompt): Promise<boolean> {
    return this.write(async () => {
      const stamp = timestamp(this.env.now);
      const copy: Prompt = {
        ...prompt,
        id: this.env.newId(),
        title: `${titleOrUntitled(prompt)} (Copy)`,
        createdAt: stamp,
        updatedAt: stamp,
      };
      this.update({ prompts: [copy, ...this.current.prompts] });
      await this.saveAll();
      this.showToast('Prompt duplicated');
    });
  }

  toggleFavorite(id: string): Promise<boolean> {
    return this.changePrompt(id, (prompt) => ({ ...prompt, favorite: !prompt.favorite }));
  }

  rate(id: string, rating: number): Promise<boolean> {
    return this.changePrompt(id, (prompt) => ({ ...prompt, rating }));
  }

  togglePin(id: string): Promise<boolean> {
    return this.changePrompt(
      id,
      (prompt) => ({ ...prompt, pinned: !prompt.pinned }),
      (changed) => (changed.pinned === true ? 'Pinned to top' : 'Unpinned'),
    );
  }

  /** Puts the prompt text on the clipboard without waiting; the toast shows either way. */
  copyPromptText(prompt: Prompt): void {
    try {
      this.env.clipboard.writeText(prompt.promptText ?? '').catch(() => undefined);
    } catch {
      // The clipboard could not be reached; the toast is shown all the same.
    }
    this.showToast('Prompt copied to clipboard');
  }

  /**
   * Opens the editor on a new member of the prompt's variation group. A prompt without a group
   * gets a new one first, stored before the editor opens.
   */
  async createVariation(prompt: Prompt): Promise<boolean> {
    let group = prompt.variationGroup;
    if (!group) {
      const newGroup = this.env.newId();
      const grouped = await this.changePrompt(prompt.id, (stored) => ({
        ...stored,
        variationGroup: newGroup,
      }));
      if (!grouped) return false;
      group = newGroup;
    }
    const draft: PromptDraft = {
      ...prompt,
      id: null,
      variationGroup: group,
      title: `${titleOrUntitled(prompt)} (Variation)`,
      createdAt: null,
      updatedAt: null,
    };
    for (const kind of PICTURE_KINDS) draft[kind] = null;
    this.update({ editorTarget: draft });
    return true;
  }

  /** Opens the version history over the editor, newest first. */
  async openHistory(promptId: string): Promise<boolean> {
    try {
      const entries = await this.call(() => loadHistory(this.env.storage, promptId));
      const title = this.current.prompts.find((prompt) => prompt.id === promptId)?.title;
      this.update({ historyView: { promptId, entries, title } });
      return true;
    } catch (error) {
      return failedCall(error);
    }
  }

  /** Puts an earlier version into the open editor; nothing is stored until the user saves. */
  restoreVersion(entry: HistoryEntry): void {
    const { savedAt: _savedAt, ...version } = entry;
    this.update({ historyView: null, editorTarget: version });
  }

  askToDeletePrompt(id: string): void {
    this.update({ pendingDeletion: { kind: 'prompt', id } });
  }

  askToDeleteFolder(folder: Folder): void {
    this.update({ pendingDeletion: { kind: 'folder', id: folder.id, name: folder.name } });
  }

  askToDeleteTemplate(template: Template): void {
    const name = template.name || 'selected';
    this.update({ pendingDeletion: { kind: 'template', id: template.id, name } });
  }

  askToDeleteStylePreset(preset: StylePreset): void {
    const name = preset.name || 'selected';
    this.update({ pendingDeletion: { kind: 'style', id: preset.id, name } });
  }

  cancelDeletion(): void {
    this.update({ pendingDeletion: null });
  }

  /** The confirm dialog's "Delete": runs the pending deletion. */
  confirmDeletion(): Promise<boolean> {
    const pending: PendingDeletion | null = this.current.pendingDeletion;
    if (pending === null) return Promise.resolve(false);
    switch (pending.kind) {
      case 'prompt':
        return this.deletePrompt(pending.id);
      case 'folder':
        return this.deleteFolder(pending.id);
      case 'template':
        return this.deleteTemplate(pending.id);
      case 'style':
        return this.deleteStylePreset(pending.id);
    }
  }

  private deletePrompt(id: string): Promise<boolean> {
    return this.write(async () => {
      this.update({ prompts: this.current.prompts.filter((prompt) => prompt.id !== id) });
      await this.promptWrite(() => saveAfterDeletion(this.env.storage, this.current.prompts, id));
      this.update({ pendingDeletion: null });
      this.showToast('Prompt deleted');
    });
  }

  saveFolder(folder: Folder): Promise<boolean> {
    return this.write(async () => {
      const folders = this.current.folders;
      const index = folders.findIndex((stored) => stored.id === folder.id);
      await this.replaceList(
        'folders',
        index >= 0
          ? replaceAt(folders, index, { ...folders[index], ...folder })
          : [...folders, folder],
      );
      this.update({ folderEditorTarget: null });
      this.showToast(index >= 0 ? 'Folder updated' : 'Folder created');
    });
  }

  /** Removes the folder; its prompts become uncategorised, and the view leaves it if shown. */
  private deleteFolder(id: string): Promise<boolean> {
    return this.write(async () => {
      await this.replaceList(
        'folders',
        this.current.folders.filter((folder) => folder.id !== id),
      );
      this.update({
        prompts: this.current.prompts.map((prompt) =>
          prompt.folder === id ? { ...prompt, folder: '' } : prompt,
        ),
      });
      await this.saveAll();
      if (this.current.activeFolder === id) this.update({ activeFolder: 'all' });
      this.update({ pendingDeletion: null });
      this.showToast('Folder deleted');
    });
  }

  saveTemplate(template: Template): Promise<boolean> {
    return this.write(async () => {
      const { list, replaced } = putRecord(this.current.templates, template);
      await this.replaceList('templates', list);
      this.showToast(replaced ? 'Template updated' : 'Template created');
    });
  }

  private deleteTemplate(id: string): Promise<boolean> {
    return this.write(async () => {
      await this.replaceList(
        'templates',
        this.current.templates.filter((template) => template.id !== id),
      );
      this.update({ pendingDeletion: null });
      this.showToast('Template deleted');
    });
  }

  /** The templates manager's apply: the fill-in dialog takes over from the manager. */
  useTemplate(template: Template): void {
    this.update({ templatesManagerOpen: false, templateBeingFilled: template });
  }

  /** The fill-in dialog's result opens the editor as a new prompt with that title and text. */
  createPromptFromTemplate(draft: { title: string; promptText: string }): void {
    this.update({ templateBeingFilled: null, editorTarget: draft });
  }

  saveStylePreset(preset: StylePreset): Promise<boolean> {
    return this.write(async () => {
      const { list, replaced } = putRecord(this.current.stylePresets, preset);
      await this.replaceList('stylePresets', list);
      this.showToast(replaced ? 'Style updated' : 'Style preset created');
    });
  }

  private deleteStylePreset(id: string): Promise<boolean> {
    return this.write(async () => {
      await this.replaceList(
        'stylePresets',
        this.current.stylePresets.filter((preset) => preset.id !== id),
      );
      this.update({ pendingDeletion: null });
      this.showToast('Style preset deleted');
    });
  }

  /** The header's selection button: enters or leaves the mode, with an empty selection. */
  toggleSelectionMode(): void {
    this.update({ selectionMode: !this.current.selectionMode, selectedIds: new Set() });
  }

  toggleSelected(id: string): void {
    const selected = new Set(this.current.selectedIds);
    if (!selected.delete(id)) selected.add(id);
    this.update({ selectedIds: selected });
  }

  /** Files every selected prompt, hidden ones included, under the folder ('' uncategorises). */
  moveSelection(folderId: string): Promise<boolean> {
    const selected = this.current.selectedIds;
    if (selected.size === 0) return Promise.resolve(false);
    return this.write(async () => {
      this.update({
        prompts: this.current.prompts.map((prompt) =>
          selected.has(prompt.id) ? { ...prompt, folder: folderId } : prompt,
        ),
      });
      await this.saveAll();
      const name =
        folderId === ''
          ? 'Uncategorized'
          : (this.current.folders.find((folder) => folder.id === folderId)?.name ?? folderId);
      this.showToast(movedMessage(selected.size, name));
      this.close('selectionMode');
    });
  }

  /** The selected prompts that are visible, in visible order; all visible ones when none is. */
  async exportCsv(): Promise<boolean> {
    const { selectedIds } = this.current;
    const visible = this.derived().visiblePrompts;
    const prompts =
      selectedIds.size > 0 ? visible.filter((prompt) => selectedIds.has(prompt.id)) : visible;
    if (prompts.length === 0) {
      this.showToast('Nothing to export');
      return false;
    }
    const csv = buildCsv(prompts, this.current.folders);
    const name = csvFileName(csv.kind, new Date(this.env.now()));
    if (!(await this.downloaded({ name, type: 'text/csv', text: csv.text }))) return false;
    this.showToast(csvExportedMessage(prompts));
    this.close('selectionMode');
    return true;
  }

  /** The selected prompts in library order, without their pictures. */
  async exportPack(): Promise<boolean> {
    const prompts = this.selectedInLibraryOrder();
    const now = this.env.now();
    const text = buildPack(prompts, () => now);
    const name = packFileName(new Date(now));
    if (!(await this.downloaded({ name, type: 'application/json', text }))) return false;
    const picturesLeftOut = prompts.some((prompt) => PICTURE_KINDS.some((kind) => prompt[kind]));
    this.showToast(packExportedMessage(prompts.length, picturesLeftOut));
    this.close('selectionMode');
    return true;
  }

  /** Copies a share code of the selection; without a clipboard the dialog shows the code. */
  async shareCode(): Promise<boolean> {
    const prompts = this.selectedInLibraryOrder();
    this.close('selectionMode');
    let code: string;
    try {
      code = await encodeShareCode(prompts, this.env.gzip);
    } catch {
      this.showToast('Failed to generate share code');
      return false;
    }
    try {
      await this.env.clipboard.writeText(code);
    } catch {
      this.update({ shareCodeText: code });
      this.showToast('Clipboard unavailable — copy the code manually');
      return false;
    }
    this.showToast('Share code copied to clipboard');
    return true;
  }

  /** Opens the QR dialog on the prompt selected first. */
  showQrCode(): boolean {
    const [firstId] = this.current.selectedIds;
    const prompt = this.current.prompts.find((stored) => stored.id === firstId);
    if (prompt === undefined) return false;
    this.update({ qrPrompt: prompt });
    this.close('selectionMode');
    return true;
  }

  private selectedInLibraryOrder(): Prompt[] {
    const { selectedIds, prompts } = this.current;
    return prompts.filter((prompt) => selectedIds.has(prompt.id));
  }

  /** The whole library into Downloads; the time of the last automatic backup stays. */
  async exportAll(): Promise<boolean> {
    const { prompts, folders, templates, stylePresets, sortBy } = this.current;
    const now = this.env.now();
    const backup = buildBackup(
      { prompts, folders, templates, stylePresets, sortBy: sortBy as SortOrder },
      () => now,
    );
    const name = exportFileName(new Date(now));
    const file = { name, type: BACKUP_MEDIA_TYPE, text: backupText(backup) };
    if (!(await this.downloaded(file))) return false;
    this.showToast('Data exported');
    return true;
  }

  /**
   * Merges a backup or pack file into the library: records with new ids are appended, nothing
   * present changes. Whatever fails after the file was read says "Invalid import file"; the
   * steps already done stay done.
   */
  async importFile(file: { text(): Promise<string> }): Promise<boolean> {
    let text: string;
    try {
      text = await file.text();
    } catch {
      this.showToast('Invalid import file');
      return false;
    }
    const read = readImportFile(text);
    if (!read.ok) {
      this.showToast('Invalid import file');
      return false;
    }
    if (this.refusesWrites()) return false;
    const incoming = read.value;
    try {
      const prompts = mergeById(this.current.prompts, incoming.prompts);
      this.update({ prompts: prompts.list });
      await this.saveAll();
      const counts = { prompts: prompts.added, folders: 0, templates: 0, stylePresets: 0 };
      for (const field of ['folders', 'templates', 'stylePresets'] as const) {
        const records = incoming[field];
        if (records !== undefined) counts[field] = await this.mergeList(field, records);
      }
      const sortBy = incoming.sortBy;
      if (sortBy !== undefined) {
        this.update({ sortBy });
        await this.call(() => this.env.storage.save(SORT_KEY, sortBy));
      }
      this.showToast(importedMessage({ ...counts, sortOrder: sortBy !== undefined }));
      return true;
    } catch {
      this.showToast('Invalid import file');
      return false;
    }
  }

  /** Merges the prompts decoded from a share code, then closes the share-code dialog. */
  importShareCode(records: readonly unknown[]): Promise<boolean> {
    return this.write(async () => {
      const { list, added } = mergeById(this.current.prompts, records);
      this.update({ prompts: list });
      await this.saveAll();
      this.showToast(shareImportedMessage(added, records.length - added));
      this.update({ shareCodeText: null });
    });
  }

  private update(patch: Patch): void {
    this.current = { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  /** Shows the new list and stores it. */
  private async replaceList<K extends StoredList>(field: K, list: LibraryState[K]): Promise<void> {
    this.update({ [field]: list });
    await this.call(() => this.env.storage.save(LIST_KEYS[field], this.current[field]));
  }

  /** Appends the incoming records with new ids, stores the list, and counts the new ones. */
  private async mergeList(field: StoredList, incoming: readonly unknown[]): Promise<number> {
    const { list, added } = mergeById<{ id: string }>(this.current[field], incoming);
    // The merge keeps the current records and adds only storable records of the same kind.
    await this.replaceList(field, list as unknown as LibraryState[StoredList]);
    return added;
  }

  /** Takes the storage's fallback into the state once it has happened. */
  private noticeFallback(): void {
    const fallback = this.env.storage.fallback ?? null;
    if (fallback !== this.current.storageFallback) this.update({ storageFallback: fallback });
  }

  private refusesWrites(): boolean {
    return this.current.loadFailure !== null;
  }

  /**
   * Runs an action that writes the library. After a failed start-up load nothing is written
   * and nothing changes on screen, so the partial library cannot replace the stored one.
   */
  private async write(action: () => Promise<void>): Promise<boolean> {
    if (this.refusesWrites()) return false;
    try {
      await action();
      return true;
    } catch (error) {
      return failedCall(error);
    }
  }

  /** One outside call; its failure becomes a CallFailed that stops the action. */
  private async call<T>(work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (error) {
      throw new CallFailed(error);
    } finally {
      this.noticeFallback();
    }
  }

  private async downloaded(file: DownloadFile): Promise<boolean> {
    try {
      await this.call(async () => this.env.download(file));
      return true;
    } catch (error) {
      return failedCall(error);
    }
  }

  /**
   * Runs a write of several prompt calls after the ones already under way. Two interleaved
   * writes could otherwise leave storage with an older picture than the screen shows, or put
   * back a picture of a prompt deleted meanwhile.
   */
  private promptWrite<T>(work: () => Promise<T>): Promise<T> {
    const run = this.promptWrites.then(
      () => this.call(work),
      () => this.call(work),
    );
    this.promptWrites = run.catch(() => undefined);
    return run;
  }

  /**
   * Stores the whole prompt list as it stands when the write starts. Changes made while an
   * earlier write runs share one later write, which stores all of them.
   */
  private saveAll(): Promise<void> {
    this.queuedSaveAll ??= this.promptWrite(() => {
      this.queuedSaveAll = undefined;
      return saveAllPrompts(this.env.storage, this.current.prompts);
    });
    return this.queuedSaveAll;
  }

  /** Replaces one prompt by a changed copy and stores the list; a missing id changes nothing. */
  private changePrompt(
    id: string,
    change: (prompt: Prompt) => Prompt,
    toast?: (changed: Prompt) => string,
  ): Promise<boolean> {
    if (!this.current.prompts.some((prompt) => prompt.id === id)) return Promise.resolve(false);
    return this.write(async () => {
      const prompts = this.current.prompts;
      const index = prompts.findIndex((prompt) => prompt.id === id);
      const changed = change(prompts[index] as Prompt);
      this.update({ prompts: replaceAt(prompts, index, changed) });
      await this.saveAll();
      if (toast !== undefined) this.showToast(toast(changed));
    });
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** False for a refused outside call; anything else is a bug and goes on up. */
function failedCall(error: unknown): false {
  if (error instanceof CallFailed) return false;
  throw error;
}

function titleOrUntitled(prompt: Prompt): string {
  return prompt.title ? prompt.title : 'Untitled';
}

function replaceAt<T>(list: readonly T[], index: number, record: T): T[] {
  const copy = [...list];
  copy[index] = record;
  return copy;
}

/** Replaces the record with the same id in its place, or appends it. */
function putRecord<T extends { id: string }>(
  list: readonly T[],
  record: T,
): { list: T[]; replaced: boolean } {
  const index = list.findIndex((stored) => stored.id === record.id);
  return index >= 0
    ? { list: replaceAt(list, index, record), replaced: true }
    : { list: [...list, record], replaced: false };
}
