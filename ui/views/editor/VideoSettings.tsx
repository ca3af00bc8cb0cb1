import { useId, useState } from 'react';

import {
  ASPECT_RATIOS,
  CAMERA_MOTIONS,
  DURATIONS,
  FRAME_RATES,
  MOTION_INTENSITIES,
} from '../../model/catalogues';
import type { WorkingCopy } from '../../library/promptDraft';
import form from '../widgets/Form.module.css';
import Choice from './Choice';
import styles from './VideoSettings.module.css';

type VideoFields = Pick<
  WorkingCopy,
  'duration' | 'aspectRatio' | 'motionIntensity' | 'fps' | 'seed' | 'modelVersion' | 'cameraMotion'
>;

interface VideoSettingsProps {
  values: VideoFields;
  onChange: (fields: Partial<VideoFields>) => void;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** A chosen number, or null for "Auto". */
function numberOrNull(text: string): number | null {
  const value = Number(text);
  return text === '' || !Number.isFinite(value) ? null : value;
}

/** A video prompt's generation settings; "Auto" leaves a setting to the generator. */
export default function VideoSettings({ values, onChange }: VideoSettingsProps) {
  const id = useId();
  // The seed field keeps what is typed, so a half-typed "-" is not lost to a null seed.
  const [seedText, setSeedText] = useState(values.seed == null ? '' : String(values.seed));
  // A seed set from elsewhere (a fill from parameters, its undo) replaces what was typed.
  if (numberOrNull(seedText) !== (values.seed ?? null)) {
    setSeedText(values.seed == null ? '' : String(values.seed));
  }

  const toggleMotion = (motion: string) =>
    onChange({
      cameraMotion: values.cameraMotion.includes(motion)
        ? values.cameraMotion.filter((chosen) => chosen !== motion)
        : [...values.cameraMotion, motion],
    });

  return (
    <fieldset className={styles.panel}>
      <legend className={styles.heading}>Video Settings</legend>
      <div className={styles.row}>
        <Choice
          className={styles.cell}
          label="Duration (s)"
          emptyLabel="Auto"
          value={values.duration}
          options={DURATIONS.map((duration) => [duration, `${duration}s`])}
          onChange={(duration) => onChange({ duration: numberOrNull(duration) })}
        />
        <Choice
          className={styles.cell}
          label="Aspect Ratio"
          emptyLabel="Auto"
          value={values.aspectRatio}
          options={ASPECT_RATIOS.map((ratio) => [ratio, ratio])}
          onChange={(aspectRatio) => onChange({ aspectRatio: aspectRatio || null })}
        />
        <Choice
          className={styles.cell}
          label="Motion"
          emptyLabel="Auto"
          value={values.motionIntensity}
          options={MOTION_INTENSITIES.map((motion) => [motion, capitalised(motion)])}
          onChange={(motionIntensity) => onChange({ motionIntensity: motionIntensity || null })}
        />
      </div>
      <div className={styles.row}>
        <Choice
          className={styles.cell}
          label="FPS"
          emptyLabel="Auto"
          value={values.fps}
          options={FRAME_RATES.map((fps) => [fps, String(fps)])}
          onChange={(fps) => onChange({ fps: numberOrNull(fps) })}
        />
        <div className={styles.cell}>
          <label className={form.label} htmlFor={`${id}-seed`}>
            Seed
          </label>
          <input
            id={`${id}-seed`}
            type="number"
            className={form.field}
            placeholder="Random"
            value={seedText}
            onChange={(event) => {
              const text = event.currentTarget.value;
              setSeedText(text);
              onChange({ seed: numberOrNull(text) });
            }}
          />
        </div>
        <div className={styles.cell}>
          <label className={form.label} htmlFor={`${id}-model`}>
            Model Version
          </label>
          <input
            id={`${id}-model`}
            type="text"
            className={form.field}
            placeholder="e.g., Gen-3 Alpha"
            value={values.modelVersion}
            onChange={(event) => onChange({ modelVersion: event.currentTarget.value })}
          />
        </div>
      </div>
      <div className={form.label} id={`${id}-camera`}>
        Camera Motion
      </div>
      <div className={styles.chips} role="group" aria-labelledby={`${id}-camera`}>
        {CAMERA_MOTIONS.map((motion) => {
          const chosen = values.cameraMotion.includes(motion);
          return (
            <button
              key={motion}
              type="button"
              className={chosen ? styles.chipOn : styles.chip}
              aria-pressed={chosen}
              onClick={() => toggleMotion(motion)}
            >
              {motion}
            </button>
          );
        })}
      </div>
    </fieldset>
  );
}
