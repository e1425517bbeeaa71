/**
 * Every timer of the page goes through this clock so tests can drive time.
 * `useClock` swaps the implementation; `clock` always delegates to the current one.
 */
export type TimerId = number;

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): TimerId;
  clearTimeout(id: TimerId | undefined): void;
  setInterval(fn: () => void, ms: number): TimerId;
  clearInterval(id: TimerId | undefined): void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms) as unknown as TimerId,
  clearTimeout: (id) => {
    if (id !== undefined) globalThis.clearTimeout(id);
  },
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms) as unknown as TimerId,
  clearInterval: (id) => {
    if (id !== undefined) globalThis.clearInterval(id);
  },
};

let current: Clock = systemClock;

export function useClock(c: Clock): void {
  current = c;
}

export function resetClock(): void {
  current = systemClock;
}

export const clock: Clock = {
  now: () => current.now(),
  setTimeout: (fn, ms) => current.setTimeout(fn, ms),
  clearTimeout: (id) => current.clearTimeout(id),
  setInterval: (fn, ms) => current.setInterval(fn, ms),
  clearInterval: (id) => current.clearInterval(id),
};

/** Today's date: the current instant in UTC as YYYY-MM-DD (it changes at midnight UTC). */
export function todayUtc(nowMs: number = clock.now()): string {
  return new Date(nowMs).toISOString().slice(0, 10);
}

/**
 * A manual clock for tests: time moves only through `advance`, which runs due
 * timers in order of their due time.
 */
export class ManualClock implements Clock {
  private t: number;
  private nextId = 1;
  private timers = new Map<TimerId, { due: number; fn: () => void; every?: number }>();

  constructor(startMs = Date.UTC(2024, 4, 10, 12, 0, 0)) {
    this.t = startMs;
  }

  now(): number {
    return this.t;
  }

  setTimeout(fn: () => void, ms: number): TimerId {
    const id = this.nextId++;
    // As in browsers and Node: a delay beyond 2^31 − 1 ms fires at once.
    const delay = ms > 2 ** 31 - 1 ? 0 : Math.max(0, ms);
    this.timers.set(id, { due: this.t + delay, fn });
    return id;
  }

  setInterval(fn: () => void, ms: number): TimerId {
    const id = this.nextId++;
    const every = Math.max(1, ms);
    this.timers.set(id, { due: this.t + every, fn, every });
    return id;
  }

  clearTimeout(id: TimerId | undefined): void {
    if (id !== undefined) this.timers.delete(id);
  }

  clearInterval(id: TimerId | undefined): void {
    if (id !== undefined) this.timers.delete(id);
  }

  /** Timers still pending (for asserting that something was stopped). */
  get pending(): number {
    return this.timers.size;
  }

  /** Move time forward by `ms`, firing every timer that falls due on the way. */
  advance(ms: number): void {
    const end = this.t + ms;
    for (;;) {
      let nextId: TimerId | undefined;
      let nextDue = Infinity;
      for (const [id, tm] of this.timers) {
        if (tm.due <= end && tm.due < nextDue) {
          nextDue = tm.due;
          nextId = id;
        }
      }
      if (nextId === undefined) break;
      const tm = this.timers.get(nextId)!;
      this.t = Math.max(this.t, tm.due);
      if (tm.every) tm.due += tm.every;
      else this.timers.delete(nextId);
      tm.fn();
    }
    this.t = end;
  }

  /** Jump the wall clock without firing timers (a machine waking from sleep). */
  jump(ms: number): void {
    this.t += ms;
  }
}
