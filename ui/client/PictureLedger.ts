// What the facade knows the storage service holds under each picture key. The library saves all
// prompts after every change, which saves or removes four picture keys per prompt; resending
// unchanged pictures would push the whole picture library through the channel for one star
// click. A save of the value known to be stored, or a removal of a key known to be empty, is
// therefore answered without a command.
//
// Knowledge comes from two sources, and each is trusted only when no command could have raced
// it. The service may run concurrent commands in any order, so:
// - a picture command's outcome is known once it succeeds, unless another command on the same
//   key was in flight at some moment of its own flight;
// - a library bundle shows the state at some unknown moment between sending load_app_data and
//   its answer, so it is taken only for keys that had no command in flight at any moment of that
//   interval, and only for prompts it holds with a non-empty id (the service attaches pictures
//   to those only; a picture may be stored for an id it does not list);
// - a bundle whose call was sent before the bundle already taken is older and is ignored.
// Whenever a key's history does not allow one of these conclusions, its state is unknown and
// the next command on it is sent.
import { pictureKey } from './keyRoute';
import { PICTURE_KINDS } from './records';

/**
 * What the key is known to hold: the picture value saved or loaded under it (a data URL, or a
 * picture URL of the index), or null when the key is known to hold no picture.
 */
type Fact = string | null;

interface Activity {
  /** Commands on the key sent and not yet answered. */
  inFlight: number;
  /** Set while overlapping commands are in flight: none of their outcomes may be trusted. */
  overlapped: boolean;
  /** The tick of the latest answer (success or failure) to a command on the key. */
  lastAnswer: number;
}

/**
 * Reports the answer to a command on one picture key: what the key holds after a success, or
 * undefined after a failure (or a success whose outcome is not known).
 */
export type PictureAnswer = (fact: Fact | undefined) => void;

export class PictureLedger {
  private tick = 0;
  private facts = new Map<string, Fact>();
  private readonly activity = new Map<string, Activity>();
  private bundleSentAt = -1;

  /** True when the key is known to hold exactly this value. */
  holds(key: string, value: unknown): boolean {
    return typeof value === 'string' && this.facts.get(key) === value;
  }

  /** True when the key is known to hold no picture. */
  isEmpty(key: string): boolean {
    return this.facts.get(key) === null;
  }

  /** Call right before sending a command that writes the key. */
  commandSent(key: string): PictureAnswer {
    const activity = this.activityOf(key);
    this.tick += 1;
    this.facts.delete(key);
    activity.inFlight += 1;
    if (activity.inFlight > 1) activity.overlapped = true;
    let answered = false;
    return (fact) => {
      if (answered) return;
      answered = true;
      this.tick += 1;
      activity.lastAnswer = this.tick;
      activity.inFlight -= 1;
      if (fact !== undefined && !activity.overlapped) this.facts.set(key, fact);
      if (activity.inFlight === 0) activity.overlapped = false;
    };
  }

  /** Call right before sending load_app_data; hand the stamp to `bundleLoaded`. */
  bundleRequested(): number {
    this.tick += 1;
    return this.tick;
  }

  /** Takes what a bundle shows, as far as its timing allows (see the top of this file). */
  bundleLoaded(prompts: unknown, sentAt: number): void {
    if (sentAt <= this.bundleSentAt) return;
    this.bundleSentAt = sentAt;
    const quiet = (key: string) => {
      const activity = this.activity.get(key);
      return activity === undefined || (activity.inFlight === 0 && activity.lastAnswer < sentAt);
    };
    // Facts on keys touched since the call was sent are newer than the bundle and stay; facts on
    // quiet keys are replaced by the bundle or, for prompts it does not hold, forgotten.
    const next = new Map<string, Fact>();
    for (const [key, fact] of this.facts) if (!quiet(key)) next.set(key, fact);
    const seen = new Set<string>();
    for (const record of Array.isArray(prompts) ? prompts : []) {
      if (record === null || typeof record !== 'object') continue;
      const { id } = record as { id?: unknown };
      if (typeof id !== 'string' || id === '' || seen.has(id)) continue;
      seen.add(id);
      for (const kind of PICTURE_KINDS) {
        const key = pictureKey(kind, id);
        if (!quiet(key)) continue;
        const value: unknown = (record as Record<string, unknown>)[kind];
        if (typeof value === 'string') next.set(key, value);
        else if (value === null || value === undefined) next.set(key, null);
      }
    }
    this.facts = next;
    this.forgetSettledActivity();
  }

  private activityOf(key: string): Activity {
    let activity = this.activity.get(key);
    if (activity === undefined) {
      activity = { inFlight: 0, overlapped: false, lastAnswer: -1 };
      this.activity.set(key, activity);
    }
    return activity;
  }

  /** Activity answered before the latest bundle was requested can never matter again. */
  private forgetSettledActivity(): void {
    for (const [key, activity] of this.activity) {
      if (activity.inFlight === 0 && activity.lastAnswer < this.bundleSentAt) {
        this.activity.delete(key);
      }
    }
  }
}
