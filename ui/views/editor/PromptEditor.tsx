import { Clock, LoaderCircle, Workflow, X } from 'lucide-react';
import { useId, useRef, useState, type ClipboardEvent } from 'react';

import { characterLimit, IMAGE_PLATFORMS, VIDEO_PLATFORMS } from '../../model/catalogues';
import { readClipboard } from '../../platform/clipboard';
import type { DeepReadonly } from '../../model/deepReadonly';
import type { Folder, PictureKind, PromptType, StylePreset } from '../../model/records';
import type { GraphChoice } from '../../formats/graphFields';
import { choiceFills } from '../../library/graphFieldsForm';
import type { LibraryController } from '../../library/LibraryController';
import type { PromptDraft } from '../../library/LibraryState';
import {
  applyStyle,
  canSave,
  tooLongMessage,
  hasVideoData,
  isEditing,
  switchType,
  workingCopy,
  type WorkingCopy,
} from '../../library/promptDraft';
import { userFolders } from '../folderLook';
import form from '../widgets/Form.module.css';
import Modal, { ModalTitle } from '../widgets/Modal';
import StarRating from '../widgets/StarRating';
import TagsField from '../widgets/TagsField';
import ApplyStyleMenu from './ApplyStyleMenu';
import CharacterCounter from './CharacterCounter';
import Choice from './Choice';
import GraphFieldsDialog from './GraphFieldsDialog';
import ImageDropZone from './ImageDropZone';
import ImageSlot from './ImageSlot';
import ParametersFillBar from './ParametersFillBar';
import styles from './PromptEditor.module.css';
import { pictureParameters, readPicture, TOO_LARGE_MESSAGE } from './readPicture';
import { useParametersFill } from './useParametersFill';
import { usePictureGraph } from './usePictureGraph';
import VideoSettings from './VideoSettings';

const VIDEO_SLOTS: readonly [PictureKind, string][] = [
  ['startFrame', 'Start Frame'],
  ['endFrame', 'End Frame'],
  ['referenceImage', 'Reference Image'],
];

interface PromptEditorProps {
  /** What the editor opens on: a stored prompt, a prepared new one, or {} for a blank one. */
  prompt: DeepReadonly<PromptDraft>;
  folders: readonly DeepReadonly<Folder>[];
  stylePresets: readonly DeepReadonly<StylePreset>[];
  /** The library's tags, most used first, which the tags field offers as they are typed. */
  tagCounts: readonly (readonly [string, number])[];
  controller: Pick<
    LibraryController,
    'finishDraft' | 'savePrompt' | 'close' | 'openHistory' | 'graphFieldsOf' | 'rememberGraphChoice'
  >;
}

/**
 * The dialog in which a prompt is made or changed. It works on a copy and hands the finished
 * record to the controller; nothing is stored before the user saves, and closing any other way
 * drops the copy.
 */
export default function PromptEditor({
  prompt,
  folders,
  stylePresets,
  tagCounts,
  controller,
}: PromptEditorProps) {
  const id = useId();
  const titleField = useRef<HTMLInputElement>(null);
  const [source, setSource] = useState(prompt);
  const [copy, setCopy] = useState(() => workingCopy(prompt));
  /** Rebuilt copies start their fields afresh (a restored version replaces everything). */
  const [generation, setGeneration] = useState(0);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  /** The id and time a new prompt got at its first save, kept for a retry. */
  const firstSave = useRef<{ id: string; createdAt: string } | null>(null);
  const parameters = useParametersFill(copy, setCopy);
  const [choosingFields, setChoosingFields] = useState(false);

  // Another prompt given while open (a restored version) replaces the working copy whole.
  if (source !== prompt) {
    setSource(prompt);
    setCopy(workingCopy(prompt));
    setGeneration((count) => count + 1);
    firstSave.current = null;
    parameters.end();
  }

  const candidates = usePictureGraph(controller, copy.type === 'image' ? copy.image : null);

  const editing = isEditing(prompt);
  const change = (fields: Partial<WorkingCopy>) =>
    setCopy((current) => ({ ...current, ...fields }));
  const close = () => controller.close('promptEditor');

  const addPicture = async (file: Blob | undefined, field: PictureKind) => {
    const read = await readPicture(file);
    if (!read.ok) {
      if (read.reason === 'too-large') window.alert(TOO_LARGE_MESSAGE);
      return;
    }
    setCopy((current) => ({ ...current, [field]: read.dataUrl }));
    const fields = file && (await pictureParameters(file));
    parameters.pictureAdded(field, fields);
  };

  const removePicture = (field: PictureKind) => {
    change({ [field]: null });
    parameters.pictureRemoved(field);
  };

  /**
   * The chosen values go into the working copy like any other edit, saved with the prompt; the
   * choice itself is remembered at once, for the pictures of this workflow imported later. A
   * fill's Undo would now put back more than the fill, so the bar ends, as it does on typing.
   */
  const applyGraphFields = (choice: GraphChoice) => {
    setChoosingFields(false);
    if (candidates === undefined) return;
    change(choiceFills(candidates, choice));
    parameters.end();
    controller.rememberGraphChoice(candidates.fingerprint, choice);
  };

  const chooseType = (type: PromptType) => {
    if (type === copy.type) return;
    const question =
      type === 'image'
        ? hasVideoData(copy) && 'Switch to Image? All video settings will be cleared.'
        : copy.image !== null && 'Switch to Video? The image will be removed.';
    if (question && !window.confirm(question)) return;
    setCopy((current) => switchType(current, type));
    parameters.end();
  };

  const onPaste = (event: ClipboardEvent<HTMLElement>) => {
    if (copy.type !== 'image') return;
    // Text pasted into a text field stays text: the picture changes only for a picture alone.
    const intoText = takesText(event.target);
    if (intoText && Array.from(event.clipboardData?.types ?? []).includes('text/plain')) return;
    const file = Array.from(event.clipboardData?.files ?? []).find((candidate) =>
      candidate.type.startsWith('image/'),
    );
    if (file !== undefined) {
      void addPicture(file, 'image');
      return;
    }
    // This web view's paste event carries neither the picture nor always the text's type; the
    // clipboard itself has both.
    void readClipboard().then(({ picture, hasText }) => {
      if (picture !== undefined && !(intoText && hasText)) void addPicture(picture, 'image');
    });
  };

  const tooLong = tooLongMessage(copy);

  const save = async () => {
    if (savingNow.current || !canSave(copy) || tooLong !== undefined) return;
    savingNow.current = true;
    setSaving(true);
    try {
      const record = controller.finishDraft({ ...copy, ...firstSave.current });
      if (!editing) firstSave.current = { id: record.id, createdAt: record.createdAt as string };
      await controller.savePrompt(record);
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };

  const platforms = copy.type === 'video' ? VIDEO_PLATFORMS : IMAGE_PLATFORMS;

  return (
    <>
      <Modal
        layer="base"
        dim={45}
        width={680}
        className={styles.panel}
        initialFocus={titleField}
        onBackdropClick={close}
      >
        <div className={styles.dialog} onPaste={onPaste}>
          <div className={styles.header}>
            <ModalTitle className={styles.heading}>
              {editing ? 'Edit Prompt' : 'New Prompt'}
            </ModalTitle>
            {editing && (
              <button
                type="button"
                className={form.small}
                onClick={() => void controller.openHistory(String(prompt.id))}
              >
                <Clock size={14} aria-hidden="true" /> History
              </button>
            )}
            <button
              type="button"
              className={styles.close}
              title="Close"
              aria-label="Close"
              onClick={close}
            >
              <X size={18} aria-hidden="true" />
            </button>
          </div>

          <div className={styles.body} key={generation}>
            {copy.type === 'image' ? (
              <ImageDropZone
                picture={copy.image}
                onFile={(file) => void addPicture(file, 'image')}
                onRemove={() => removePicture('image')}
              />
            ) : (
              <div className={styles.slots}>
                {VIDEO_SLOTS.map(([field, label]) => (
                  <ImageSlot
                    key={field}
                    label={label}
                    picture={copy[field]}
                    onFile={(file) => void addPicture(file, field)}
                    onRemove={() => removePicture(field)}
                  />
                ))}
              </div>
            )}

            <div>
              <label className={form.label} htmlFor={`${id}-title`}>
                Title
              </label>
              <input
                ref={titleField}
                id={`${id}-title`}
                type="text"
                className={form.field}
                placeholder={
                  copy.type === 'video' ? 'e.g., Ocean Timelapse' : 'e.g., Watercolor Mermaid'
                }
                value={copy.title}
                onChange={(event) => change({ title: event.currentTarget.value })}
              />
            </div>

            <div className={styles.pair}>
              <div>
                <span className={form.label} id={`${id}-type`}>
                  Type
                </span>
                <div className={styles.typeSwitch} role="group" aria-labelledby={`${id}-type`}>
                  {(['image', 'video'] as const).map((type) => (
                    <button
                      key={type}
                      type="button"
                      className={copy.type === type ? styles.typeOn : styles.type}
                      aria-pressed={copy.type === type}
                      onClick={() => chooseType(type)}
                    >
                      {type === 'image' ? 'Image' : 'Video'}
                    </button>
                  ))}
                </div>
              </div>
              <Choice
                label="Platform"
                emptyLabel="Select platform..."
                value={copy.platform}
                options={platforms.map((platform) => [platform, platform])}
                onChange={(platform) => change({ platform })}
              />
            </div>

            <div>
              <div className={styles.labelRow}>
                <label className={form.label} htmlFor={`${id}-prompt`}>
                  Prompt
                </label>
                <div className={styles.labelTools}>
                  {candidates !== undefined && (
                    <button
                      type="button"
                      className={`${form.tool} ${styles.tool}`}
                      onClick={() => setChoosingFields(true)}
                    >
                      <Workflow size={14} aria-hidden="true" />
                      Fields from graph…
                    </button>
                  )}
                  {stylePresets.length > 0 && (
                    <ApplyStyleMenu
                      presets={stylePresets}
                      onApply={(preset) =>
                        setCopy((current) => ({
                          ...current,
                          promptText: applyStyle(current.promptText, preset.styleText),
                        }))
                      }
                    />
                  )}
                </div>
              </div>
              <textarea
                id={`${id}-prompt`}
                className={`${form.field} ${styles.promptText}`}
                placeholder="Paste your full prompt here..."
                value={copy.promptText}
                onPaste={(event) => parameters.promptPasted(event.currentTarget)}
                onChange={(event) => parameters.promptTyped(event.currentTarget.value)}
              />
              <CharacterCounter text={copy.promptText} limit={characterLimit(copy.platform)} />
              <ParametersFillBar
                step={parameters.bar?.step ?? 'none'}
                reveal={parameters.bar?.step === 'offer' && parameters.bar.picture !== undefined}
                onFill={parameters.fill}
                onUndo={parameters.undo}
              />
            </div>

            <div>
              <label className={form.label} htmlFor={`${id}-negative`}>
                Negative Prompt (optional)
              </label>
              <textarea
                id={`${id}-negative`}
                className={`${form.field} ${styles.shortText}`}
                placeholder="e.g., blurry, low quality, extra fingers..."
                value={copy.negativePrompt}
                onChange={(event) => change({ negativePrompt: event.currentTarget.value })}
              />
              <CharacterCounter text={copy.negativePrompt} />
            </div>

            {copy.type === 'video' && <VideoSettings values={copy} onChange={change} />}

            <div className={styles.pair}>
              <Choice
                label="Folder"
                emptyLabel="Uncategorized"
                value={copy.folder}
                options={userFolders(folders).map((folder) => [folder.id, folder.name])}
                onChange={(folder) => change({ folder })}
              />
              <div>
                <label className={form.label} htmlFor={`${id}-tags`}>
                  Tags (comma-separated)
                </label>
                <TagsField
                  id={`${id}-tags`}
                  placeholder="e.g., watercolor, pastel, spring"
                  value={copy.tags}
                  onChange={(tags) => change({ tags })}
                  tagCounts={tagCounts}
                />
              </div>
            </div>

            <div>
              <label className={form.label} htmlFor={`${id}-notes`}>
                Notes (optional)
              </label>
              <textarea
                id={`${id}-notes`}
                className={`${form.field} ${styles.shortText}`}
                placeholder="Any notes about this prompt, settings used, etc."
                value={copy.notes}
                onChange={(event) => change({ notes: event.currentTarget.value })}
              />
            </div>

            <div>
              <span className={form.label}>Quality Rating</span>
              <StarRating
                rating={copy.rating}
                size={22}
                onChange={(rating) => change({ rating })}
              />
            </div>
          </div>

          <div className={styles.footer}>
            {tooLong !== undefined && (
              <p className={styles.tooLong} role="alert">
                {tooLong}
              </p>
            )}
            <button type="button" className={form.secondary} onClick={close}>
              Cancel
            </button>
            <button
              type="button"
              className={`${form.primary} ${saving ? styles.saving : ''}`}
              aria-disabled={saving || tooLong !== undefined}
              onClick={() => void save()}
            >
              {saving ? (
                <>
                  <LoaderCircle size={16} className={styles.spinner} aria-hidden="true" />
                  Saving…
                </>
              ) : editing ? (
                'Save Changes'
              ) : (
                'Add Prompt'
              )}
            </button>
          </div>
        </div>
      </Modal>
      {/* Beside the editor rather than inside it: a paste or a key in this dialog is no edit of
        the editor's fields. */}
      {choosingFields && candidates !== undefined && (
        <GraphFieldsDialog
          candidates={candidates}
          current={copy}
          onApply={applyGraphFields}
          onCancel={() => setChoosingFields(false)}
        />
      )}
    </>
  );
}

/** A field that takes typed text, where a paste of text belongs. */
function takesText(target: EventTarget): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  return (
    target instanceof HTMLInputElement &&
    !['file', 'checkbox', 'radio', 'button'].includes(target.type)
  );
}
