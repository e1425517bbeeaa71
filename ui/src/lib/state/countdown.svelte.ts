import { clock, type TimerId } from './clock';

/**
 * A whole number of seconds counted down by a repeating one-second timer that
 * stops itself at 0. Starting it again first stops the previous timer.
 */
export class Countdown {
  seconds = $state(0);
  #timer: TimerId | undefined;

  start(seconds: number): void {
    this.stop();
    this.seconds = Math.max(0, Math.trunc(seconds));
    if (this.seconds === 0) return;
    this.#timer = clock.setInterval(() => {
      this.seconds = Math.max(0, this.seconds - 1);
      if (this.seconds === 0) this.stop();
    }, 1000);
  }

  /** Stops the timer; the seconds stay as they are. */
  stop(): void {
    clock.clearInterval(this.#timer);
    this.#timer = undefined;
  }

  /** Stops the timer and sets 0. */
  reset(): void {
    this.stop();
    this.seconds = 0;
  }

  get running(): boolean {
    return this.seconds > 0;
  }
}
