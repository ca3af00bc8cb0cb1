import { useRef } from 'react';

import DialogHost from './DialogHost';
import HeaderBar from './HeaderBar';
import ImageDrop from './ImageDrop';
import LibraryNotice from './LibraryNotice';
import styles from './MainWindow.module.css';
import PromptGrid from './PromptGrid';
import SelectionBanner from './SelectionBanner';
import Sidebar from './Sidebar';
import TagBar from './TagBar';
import { useController, useLibrary } from './useLibrary';
import { useWindowKeys } from './useWindowKeys';
import VariationBanner from './VariationBanner';

/**
 * The one screen: the sidebar, and beside it the header, banners, tag bar and grid. It reads
 * only what decides which parts are shown, so a keystroke in the search box redraws the header
 * and the grid but not the sidebar or the tag bar.
 */
export default function MainWindow() {
  const controller = useController();
  const searchBox = useRef<HTMLInputElement>(null);
  useWindowKeys(controller, searchBox);
  const loadFailure = useLibrary(controller, (state) => state.loadFailure);
  const fallback = useLibrary(controller, (state) => state.storageFallback);
  const selectionMode = useLibrary(controller, (state) => state.selectionMode);
  const variationGroup = useLibrary(controller, (state) => state.variationGroup);

  return (
    <div className={styles.window}>
      <Sidebar />
      <main className={styles.main}>
        <HeaderBar searchBox={searchBox} />
        <LibraryNotice
          loadFailure={loadFailure}
          fallback={fallback}
          onRetry={() => void controller.retryLoad()}
        />
        {selectionMode && <SelectionBanner />}
        {variationGroup !== null && <VariationBanner />}
        <TagBar />
        <PromptGrid />
        <ImageDrop />
      </main>
      <DialogHost />
    </div>
  );
}
