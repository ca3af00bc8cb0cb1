import { useEffect } from 'react';

import type { LibraryController } from '../library/LibraryController';
import LoadingScreen from './LoadingScreen';
import MainWindow from './MainWindow';
import { ControllerContext, useLibrary } from './useLibrary';
import Toast, { ToastRegions, WorkingNotice } from './widgets/Toast';
import { useDocumentTheme } from './useDocumentTheme';
import { useStrayDropsIgnored } from './useStrayDropsIgnored';

/** The application: the loading screen until the library is in memory, then the main window. */
export default function App({ controller }: { controller: LibraryController }) {
  const loading = useLibrary(controller, (state) => state.loading);
  const toast = useLibrary(controller, (state) => state.toast);
  const working = useLibrary(controller, (state) => state.working);
  useStrayDropsIgnored();
  useDocumentTheme(controller);

  useEffect(() => {
    void controller.start();
  }, [controller]);

  return (
    <ControllerContext.Provider value={controller}>
      <div className="app">{loading ? <LoadingScreen /> : <MainWindow />}</div>
      {working !== null && <WorkingNotice label={working} />}
      <ToastRegions tone={toast?.tone}>
        {toast !== null && (
          <Toast
            key={toast.serial}
            message={toast.message}
            tone={toast.tone}
            serial={toast.serial}
            onClose={controller.dismissToast}
          />
        )}
      </ToastRegions>
    </ControllerContext.Provider>
  );
}
