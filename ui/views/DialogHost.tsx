// Draws every open dialog over the window. Which dialogs are open, and on which layer, comes
// from the controller's table of dialogs; the looks (dimming, width, what a click beside the
// panel does) are the views' own.

import { DIALOGS, type DialogName } from '../library/dialogs';
import { deletionQuestion } from '../library/messages';
import { APP_VERSION } from './appInfo';
import FolderEditor from './dialogs/FolderEditor';
import HelpDialog from './dialogs/HelpDialog';
import PlaceholderDialog from './dialogs/PlaceholderDialog';
import StatisticsPanel from './dialogs/StatisticsPanel';
import StylePresetsManager from './dialogs/StylePresetsManager';
import TemplateFillIn from './dialogs/TemplateFillIn';
import TemplatesManager from './dialogs/TemplatesManager';
import VersionHistory from './dialogs/VersionHistory';
import PromptEditor from './editor/PromptEditor';
import { useController, useLibrary } from './useLibrary';
import ConfirmDialog from './widgets/ConfirmDialog';
import type { ModalLook } from './widgets/Modal';

/** The dialogs whose own views come later: title, look and whether the backdrop closes them. */
const PLACEHOLDERS: Partial<
  Record<DialogName, { title: string; backdropCloses: boolean } & Omit<ModalLook, 'layer'>>
> = {
  qrShare: { title: 'QR Code', dim: 50, width: 380, backdropCloses: true },
  shareCode: { title: 'Share Code', dim: 50, width: 520, backdropCloses: true },
};

export default function DialogHost() {
  const controller = useController();
  const state = useLibrary(controller);

  return (
    <>
      {state.editorTarget !== null && (
        <PromptEditor
          prompt={state.editorTarget}
          folders={state.folders}
          stylePresets={state.stylePresets}
          controller={controller}
        />
      )}
      {state.folderEditorTarget !== null && (
        <FolderEditor
          folder={state.folderEditorTarget}
          onSave={controller.saveFolder}
          onClose={() => controller.close('folderEditor')}
          newId={controller.newId}
        />
      )}
      {state.templatesManagerOpen && (
        <TemplatesManager
          templates={state.templates}
          onSave={controller.saveTemplate}
          onDelete={controller.askToDeleteTemplate}
          onApply={controller.useTemplate}
          onClose={() => controller.close('templatesManager')}
          newId={controller.newId}
          timestamp={controller.timestamp}
        />
      )}
      {state.stylePresetsManagerOpen && (
        <StylePresetsManager
          presets={state.stylePresets}
          onSave={controller.saveStylePreset}
          onDelete={controller.askToDeleteStylePreset}
          onClose={() => controller.close('stylePresetsManager')}
          newId={controller.newId}
          timestamp={controller.timestamp}
        />
      )}
      {state.statisticsOpen && (
        <StatisticsPanel
          prompts={state.prompts}
          folders={state.folders}
          now={Date.now()}
          onClose={() => controller.close('statistics')}
        />
      )}
      {state.helpOpen && (
        <HelpDialog version={APP_VERSION} onClose={() => controller.close('help')} />
      )}
      {(Object.keys(PLACEHOLDERS) as DialogName[])
        .filter((name) => controller.isOpen(name, state))
        .map((name) => {
          const { title, backdropCloses, ...look } = PLACEHOLDERS[name]!;
          return (
            <PlaceholderDialog
              key={name}
              title={title}
              layer={DIALOGS[name].layer}
              backdropCloses={backdropCloses}
              onClose={() => controller.close(name)}
              {...look}
            />
          );
        })}
      {state.templateBeingFilled !== null && (
        <TemplateFillIn
          template={state.templateBeingFilled}
          onApply={controller.createPromptFromTemplate}
          onClose={() => controller.close('templateFillIn')}
          copyText={controller.copyText}
        />
      )}
      {state.historyView !== null && (
        <VersionHistory
          history={state.historyView.entries}
          promptTitle={state.historyView.title}
          onRestore={controller.restoreVersion}
          onClose={() => controller.close('versionHistory')}
        />
      )}
      {state.pendingDeletion !== null && (
        <ConfirmDialog
          message={deletionQuestion(state.pendingDeletion)}
          onConfirm={() => void controller.confirmDeletion()}
          onCancel={controller.cancelDeletion}
        />
      )}
    </>
  );
}
