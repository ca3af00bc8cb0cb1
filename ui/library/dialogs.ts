// Every dialog of the window, declared once: the state field that holds it open, and the layer it
// is drawn on. Whether a dialog is open, how it closes and the order in which Escape closes
// things all follow from this table.

import type { LibraryState } from './LibraryState';

/**
 * The layers dialogs are drawn on, lowest first. An upper dialog may open over a base one (the
 * version history over the prompt editor), and the confirm dialog over any of them.
 */
const LAYERS = ['base', 'upper', 'confirm'] as const;
export type Layer = (typeof LAYERS)[number];

interface Declaration {
  /** The state field that is set while the dialog is open. */
  field: keyof LibraryState;
  /** The field's value while the dialog is closed. */
  closed: null | false;
  layer: Layer;
}

const DIALOGS = {
  promptEditor: { field: 'editorTarget', closed: null, layer: 'base' },
  folderEditor: { field: 'folderEditorTarget', closed: null, layer: 'base' },
  templatesManager: { field: 'templatesManagerOpen', closed: false, layer: 'base' },
  stylePresetsManager: { field: 'stylePresetsManagerOpen', closed: false, layer: 'base' },
  statistics: { field: 'statisticsOpen', closed: false, layer: 'base' },
  help: { field: 'helpOpen', closed: false, layer: 'base' },
  tagsManager: { field: 'tagsManagerOpen', closed: false, layer: 'base' },
  bulkTags: { field: 'bulkTags', closed: null, layer: 'base' },
  templateFillIn: { field: 'templateBeingFilled', closed: null, layer: 'upper' },
  versionHistory: { field: 'historyView', closed: null, layer: 'upper' },
  qrShare: { field: 'qrPrompt', closed: null, layer: 'upper' },
  shareCode: { field: 'shareCodeText', closed: null, layer: 'upper' },
  /** The question before a deletion; closing it cancels the deletion. */
  confirm: { field: 'pendingDeletion', closed: null, layer: 'confirm' },
  /** The question before a tag is merged into another or removed from every prompt. */
  tagConfirm: { field: 'pendingTagChange', closed: null, layer: 'confirm' },
} as const satisfies Record<string, Declaration>;

export type DialogName = keyof typeof DIALOGS;
export const DIALOG_NAMES = Object.keys(DIALOGS) as DialogName[];

/** The two view modes that Escape leaves once no dialog is open. */
type ViewMode = 'variationGroup' | 'selectionMode';

/** Everything Escape can close. */
export type Closable = DialogName | ViewMode;

/**
 * What Escape closes, one per press, the first open one first: the top layer's dialogs before
 * those beneath them (so the history view goes before the editor it covers, and the confirm
 * dialog before everything), then the variation group view, then selection mode.
 */
export const ESCAPE_ORDER: readonly Closable[] = [
  ...[...LAYERS]
    .reverse()
    .flatMap((layer) => DIALOG_NAMES.filter((name) => DIALOGS[name].layer === layer)),
  'variationGroup',
  'selectionMode',
];

export function isOpen(target: Closable, state: LibraryState): boolean {
  switch (target) {
    case 'variationGroup':
      return state.variationGroup !== null;
    case 'selectionMode':
      return state.selectionMode;
    default: {
      const { field, closed } = DIALOGS[target];
      return state[field] !== closed;
    }
  }
}

/** The state change that closes the dialog or leaves the view mode. */
export function closing(target: Closable): Partial<LibraryState> {
  switch (target) {
    case 'variationGroup':
      return { variationGroup: null };
    case 'selectionMode':
      return { selectionMode: false, selectedIds: new Set() };
    default: {
      const { field, closed } = DIALOGS[target];
      return { [field]: closed };
    }
  }
}
