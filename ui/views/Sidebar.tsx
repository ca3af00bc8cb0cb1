import {
  ChartNoAxesColumnIncreasing,
  ChevronsLeft,
  ChevronsRight,
  CircleHelp,
  Download,
  FileText,
  Grid3x3,
  Heart,
  ImagePlus,
  Palette,
  Pencil,
  Plus,
  Share2,
  Tags,
  Trash2,
  Upload,
} from 'lucide-react';
import { useRef, type ChangeEvent } from 'react';

import type { DeepReadonly } from '../model/deepReadonly';
import type { Folder } from '../model/records';
import { APP_VERSION } from './appInfo';
import { folderColour } from './folderLook';
import Logo from './Logo';
import styles from './Sidebar.module.css';
import ThemeSwitch from './ThemeSwitch';
import { useController, useLibrary } from './useLibrary';

/** The file names the import takes: backups, packs and exports of every version. */
const IMPORT_TYPES = '.json,.quillbin,.lumicrate';
/** The pictures generators write, whose generation data becomes prompts. */
export const IMAGE_TYPES = 'image/png,image/jpeg,image/webp,.png,.jpg,.jpeg,.webp';

export default function Sidebar() {
  const controller = useController();
  const collapsed = useLibrary(controller, (state) => state.sidebarCollapsed);

  const toggleLabel = collapsed ? 'Expand sidebar' : 'Collapse sidebar';
  const ToggleIcon = collapsed ? ChevronsRight : ChevronsLeft;

  // One toggle for both states, so that it keeps the focus when it is used from the keyboard.
  return (
    <aside className={`${styles.sidebar} ${collapsed ? styles.collapsed : ''}`}>
      <button
        type="button"
        className={`${styles.iconButton} ${styles.toggle}`}
        title={toggleLabel}
        aria-label={toggleLabel}
        aria-expanded={!collapsed}
        onClick={controller.toggleSidebar}
      >
        <ToggleIcon size={18} aria-hidden="true" />
      </button>
      {!collapsed && <SidebarContent />}
    </aside>
  );
}

function SidebarContent() {
  const controller = useController();
  const importPicker = useRef<HTMLInputElement>(null);
  const imagePicker = useRef<HTMLInputElement>(null);

  const onImagesChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const files = Array.from(input.files ?? []);
    input.value = '';
    if (files.length > 0) void controller.importImages(files);
  };

  const onImportChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Emptied first, so the same file can be picked again later.
    input.value = '';
    if (file !== undefined) void controller.importFile(file);
  };

  return (
    <div className={styles.content}>
      <div className={styles.header}>
        <Logo />
        <span className={styles.productName}>
          Lumi<span className={styles.productNameGold}>crate</span>
        </span>
      </div>

      <button type="button" className={styles.newPrompt} onClick={controller.newPrompt}>
        <Plus size={16} aria-hidden="true" />
        New Prompt
      </button>

      <FolderList />

      <div className={styles.tools}>
        <h2 className={styles.sectionLabel}>Tools</h2>
        <button type="button" className={styles.tool} onClick={controller.openTemplatesManager}>
          <FileText size={16} aria-hidden="true" />
          Templates
        </button>
        <button type="button" className={styles.tool} onClick={controller.openStylePresetsManager}>
          <Palette size={16} aria-hidden="true" />
          Style Presets
        </button>
        <button type="button" className={styles.tool} onClick={controller.openTagsManager}>
          <Tags size={16} aria-hidden="true" />
          Tags
        </button>
        <button type="button" className={styles.tool} onClick={controller.openStatistics}>
          <ChartNoAxesColumnIncreasing size={16} aria-hidden="true" />
          Statistics
        </button>
        <button type="button" className={styles.tool} onClick={controller.openShareCodeImport}>
          <Share2 size={16} aria-hidden="true" />
          Import from Code
        </button>
        <button type="button" className={styles.tool} onClick={controller.openHelp}>
          <CircleHelp size={16} aria-hidden="true" />
          Help
        </button>
      </div>

      <div className={styles.transfer}>
        <button
          type="button"
          className={styles.transferButton}
          title="Export all data"
          onClick={() => void controller.exportAll()}
        >
          <Download size={15} aria-hidden="true" />
          Export
        </button>
        <button
          type="button"
          className={styles.transferButton}
          title="Import data"
          onClick={() => importPicker.current?.click()}
        >
          <Upload size={15} aria-hidden="true" />
          Import
        </button>
        <input
          ref={importPicker}
          type="file"
          accept={IMPORT_TYPES}
          className={styles.picker}
          tabIndex={-1}
          aria-label="Import file"
          onChange={onImportChosen}
        />
      </div>
      <div className={styles.transfer}>
        <button
          type="button"
          className={styles.transferButton}
          onClick={() => imagePicker.current?.click()}
        >
          <ImagePlus size={15} aria-hidden="true" />
          Import Images…
        </button>
        <input
          ref={imagePicker}
          type="file"
          accept={IMAGE_TYPES}
          multiple
          className={styles.picker}
          tabIndex={-1}
          aria-label="Import images"
          onChange={onImagesChosen}
        />
      </div>

      <ThemeSwitch />

      <p className={styles.version}>v{APP_VERSION}</p>
    </div>
  );
}

function FolderList() {
  const controller = useController();
  const folders = useLibrary(controller, (state) => state.folders);
  const activeFolder = useLibrary(controller, (state) => state.activeFolder);
  const counts = useLibrary(controller, (state) => controller.derived(state).folderCounts);

  return (
    <nav className={styles.folders} aria-label="Folders">
      {folders.map((folder) => (
        <FolderRow
          key={folder.id}
          folder={folder}
          count={counts.get(folder.id) ?? 0}
          active={folder.id === activeFolder}
        />
      ))}
      <button
        type="button"
        className={styles.addFolder}
        onClick={() => controller.openFolderEditor()}
      >
        <Plus size={14} aria-hidden="true" />
        Add folder
      </button>
    </nav>
  );
}

function FolderRow({
  folder,
  count,
  active,
}: {
  folder: DeepReadonly<Folder>;
  count: number;
  active: boolean;
}) {
  const controller = useController();
  const userFolder = folder.system !== true;
  return (
    <div className={`${styles.row} ${active ? styles.activeRow : ''}`}>
      <button
        type="button"
        className={styles.rowButton}
        aria-current={active ? 'true' : undefined}
        onClick={() => controller.setActiveFolder(folder.id)}
      >
        <FolderIcon folder={folder} active={active} />
        <span className={styles.rowName}>{folder.name}</span>
        <span className={styles.count}>{count}</span>
      </button>
      {active && userFolder && (
        <>
          <button
            type="button"
            className={styles.rowAction}
            title="Edit folder"
            aria-label="Edit folder"
            onClick={() => controller.openFolderEditor(folder)}
          >
            <Pencil size={13} aria-hidden="true" />
          </button>
          <button
            type="button"
            className={styles.rowAction}
            title="Delete folder"
            aria-label="Delete folder"
            onClick={() => controller.askToDeleteFolder(folder)}
          >
            <Trash2 size={13} aria-hidden="true" />
          </button>
        </>
      )}
    </div>
  );
}

function FolderIcon({ folder, active }: { folder: DeepReadonly<Folder>; active: boolean }) {
  if (folder.icon === 'grid') return <Grid3x3 size={16} aria-hidden="true" />;
  if (folder.icon === 'heart') {
    return (
      <Heart size={16} aria-hidden="true" className={active ? styles.heartActive : undefined} />
    );
  }
  const colour = folderColour(folder);
  return (
    <span
      className={styles.swatch}
      style={colour === undefined ? undefined : { background: colour }}
      aria-hidden="true"
    />
  );
}
