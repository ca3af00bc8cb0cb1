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
import { keyRoute } from './keyRoute';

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
  /**
   * What commands showed since the bundle was taken, over what the bundle shows: a key present
   * here with undefined is unknown, whatever the bundle holds for it.
   */
  private facts = new Map<string, Fact | undefined>();
  /** The prompts of the bundle taken (never changed after loading); indexed by id when asked. */
  private bundle: readonly unknown[] = [];
  private bundleById: Map<string, Record<string, unknown>> | undefined;
  private readonly activity = new Map<string, Activity>();
  private bundleSentAt = -1;

  /** True when the key is known to hold exactly this value. */
  holds(key: string, value: unknown): boolean {
    return typeof value === 'string' && this.fact(key) === value;
  }

  /** True when the key is known to hold no picture. */
  isEmpty(key: string): boolean {
    return this.fact(key) === null;
  }

  /** Call right before sending a command that writes the key. */
  commandSent(key: string): PictureAnswer {
    const activity = this.activityOf(key);
    this.tick += 1;
    this.facts.set(key, undefined);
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

  /**
   * Takes what a bundle shows, as far as its timing allows (see the top of this file). Only the
   * keys touched since the call was sent are looked at here, so taking a bundle of tens of
   * thousands of prompts costs next to nothing; the bundle is read key by key when asked.
   */
  bundleLoaded(prompts: unknown, sentAt: number): void {
    if (sentAt <= this.bundleSentAt) return;
    this.bundleSentAt = sentAt;
    // Keys touched since the call was sent keep what commands showed, or stay unknown: that is
    // newer than the bundle. Every other key is read from the bundle.
    const next = new Map<string, Fact | undefined>();
    for (const [key, activity] of this.activity) {
      if (activity.inFlight > 0 || activity.lastAnswer >= sentAt)
        next.set(key, this.facts.get(key));
    }
    this.facts = next;
    this.bundle = Array.isArray(prompts) ? prompts : [];
    this.bundleById = undefined;
    this.forgetSettledActivity();
  }

  /** What the key is known to hold: a picture value, null for none, undefined when unknown. */
  private fact(key: string): Fact | undefined {
    if (this.facts.has(key)) return this.facts.get(key);
    const route = keyRoute(key);
    if (route.type !== 'picture') return undefined;
    const record = this.promptsById().get(route.promptId);
    if (record === undefined) return undefined;
    const value = record[route.kind];
    if (typeof value === 'string') return value;
    return value === null || value === undefined ? null : undefined;
  }

  /**
   * The bundle's prompts by id: only those with a non-empty id (the service attaches pictures to
   * those only), the first of any id listed twice.
   */
  private promptsById(): Map<string, Record<string, unknown>> {
    if (this.bundleById !== undefined) return this.bundleById;
    const byId = new Map<string, Record<string, unknown>>();
    for (const record of this.bundle) {
      if (record === null || typeof record !== 'object') continue;
      const { id } = record as { id?: unknown };
      if (typeof id !== 'string' || id === '' || byId.has(id)) continue;
      byId.set(id, record as Record<string, unknown>);
    }
    this.bundleById = byId;
    return byId;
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
