import { FolderInput, Package, QrCode, Share2, TagPlus, TagX } from 'lucide-react';

import { SHARE_CODE_MAX_PROMPTS } from '../formats/shareCode';
import { userFolders } from './folderLook';
import styles from './Banner.module.css';
import { useController, useLibrary } from './useLibrary';

// The menu's values: its heading, and each folder id behind a prefix (Uncategorized is the
// empty id), so no imported folder id can be mistaken for the heading.
const MOVE_PROMPT = 'move';
const FOLDER_CHOICE = 'folder:';

/** Shown in selection mode: how many prompts are selected and what can be done with them. */
export default function SelectionBanner() {
  const controller = useController();
  const selected = useLibrary(controller, (state) => state.selectedIds.size);
  const folders = useLibrary(controller, (state) => state.folders);
  const shareable = selected <= SHARE_CODE_MAX_PROMPTS;

  return (
    <div className={`${styles.banner} ${styles.selection}`} role="region" aria-label="Selection">
      <span className={styles.text}>
        {selected === 0 ? 'Click cards to select' : `${selected} selected`}
      </span>
      {selected > 0 && (
        <div className={styles.buttons}>
          <label className={styles.moveLabel}>
            <FolderInput size={14} aria-hidden="true" />
            <select
              className={styles.move}
              aria-label="Move to folder"
              value={MOVE_PROMPT}
              onChange={(event) => {
                const choice = event.currentTarget.value;
                if (choice.startsWith(FOLDER_CHOICE)) {
                  void controller.moveSelection(choice.slice(FOLDER_CHOICE.length));
                }
              }}
            >
              <option value={MOVE_PROMPT} disabled>
                Move to folder…
              </option>
              <option value={FOLDER_CHOICE}>Uncategorized</option>
              {userFolders(folders).map((folder) => (
                <option key={folder.id} value={FOLDER_CHOICE + folder.id}>
                  {folder.name}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            className={styles.action}
            onClick={() => controller.openBulkTags('add')}
          >
            <TagPlus size={14} aria-hidden="true" />
            Add Tags…
          </button>
          <button
            type="button"
            className={styles.action}
            onClick={() => controller.openBulkTags('remove')}
          >
            <TagX size={14} aria-hidden="true" />
            Remove Tags…
          </button>
          <button
            type="button"
            className={styles.action}
            title="Export as .lumicrate pack (images excluded)"
            onClick={() => void controller.exportPack()}
          >
            <Package size={14} aria-hidden="true" />
            Export Pack
          </button>
          <button
            type="button"
            className={styles.action}
            title={shareable ? 'Copy compressed share code' : 'Max 10 prompts for share code'}
            disabled={!shareable}
            onClick={() => void controller.shareCode()}
          >
            <Share2 size={14} aria-hidden="true" />
            Share Code
          </button>
          {selected === 1 && (
            <button
              type="button"
              className={styles.action}
              title="Generate QR code for this prompt"
              onClick={() => controller.showQrCode()}
            >
              <QrCode size={14} aria-hidden="true" />
              QR Code
            </button>
          )}
        </div>
      )}
      <button
        type="button"
        className={styles.end}
        onClick={() => controller.close('selectionMode')}
      >
        Cancel
      </button>
    </div>
  );
}
