// Draws every open dialog over the window. Which dialogs are open, and on which layer, comes
// from the controller's table of dialogs; the looks (dimming, width, what a click beside the
// panel does) are the views' own.

import { deletionQuestion, tagChangeQuestion } from '../library/messages';
import { APP_VERSION } from './appInfo';
import BulkTagsDialog from './dialogs/BulkTagsDialog';
import FolderEditor from './dialogs/FolderEditor';
import HelpDialog from './dialogs/HelpDialog';
import QrShareDialog from './dialogs/QrShareDialog';
import ShareCodeDialog from './dialogs/ShareCodeDialog';
import StatisticsPanel from './dialogs/StatisticsPanel';
import StylePresetsManager from './dialogs/StylePresetsManager';
import TagsManager from './dialogs/TagsManager';
import TemplateFillIn from './dialogs/TemplateFillIn';
import TemplatesManager from './dialogs/TemplatesManager';
import VersionHistory from './dialogs/VersionHistory';
import PromptEditor from './editor/PromptEditor';
import { useController, useLibrary } from './useLibrary';
import ConfirmDialog from './widgets/ConfirmDialog';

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
          tagCounts={controller.derived(state).tagCounts}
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
      {state.tagsManagerOpen && <TagsManager controller={controller} />}
      {state.bulkTags !== null && <BulkTagsDialog mode={state.bulkTags} controller={controller} />}
      {state.templateBeingFilled !== null && (
        <TemplateFillIn
          template={state.templateBeingFilled}
          onApply={controller.createPromptFromTemplate}
          onClose={() => controller.close('templateFillIn')}
          copyText={controller.copyText}
        />
      )}
      {state.qrPrompt !== null && (
        <QrShareDialog
          prompt={state.qrPrompt}
          onClose={() => controller.close('qrShare')}
          copyCode={controller.copyShareCode}
          saveFile={controller.saveToDownloads}
        />
      )}
      {state.shareCodeText !== null && (
        <ShareCodeDialog
          initialCode={state.shareCodeText}
          onImport={controller.importShareCode}
          onClose={() => controller.close('shareCode')}
          copyCode={controller.copyShareCode}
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
      {state.pendingTagChange !== null && (
        <ConfirmDialog
          message={tagChangeQuestion(state.pendingTagChange)}
          confirmLabel={state.pendingTagChange.kind === 'merge' ? 'Merge' : 'Delete'}
          onConfirm={() => void controller.confirmTagChange()}
          onCancel={controller.cancelTagChange}
        />
      )}
    </>
  );
}
