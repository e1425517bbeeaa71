/**
 * Follows one print job: asks for its status once a second until it reaches a
 * final state, and gives up after ten minutes. The next question is asked a
 * second after the last answer, so a slow host never has two of them waiting.
 */
import type { Clock, TimerId } from '../state/clock';
import { errorText } from '../host/invoke';
import { jobView, parseJobStatus, stillWaiting, type JobRef, type JobView } from './jobStatus';

export const POLL_MS = 1000;
export const GIVE_UP_MS = 10 * 60 * 1000;

export interface FollowerDeps {
  /** One `print_job_status` call. */
  query: (job: JobRef) => Promise<unknown>;
  clock: Clock;
  /** Every new view, the last one final. */
  onView: (view: JobView) => void;
}

export class JobFollower {
  private timer: TimerId | undefined;
  private stopped = false;
  private readonly deadline: number;

  constructor(
    readonly job: JobRef,
    private readonly deps: FollowerDeps,
  ) {
    this.deadline = deps.clock.now() + GIVE_UP_MS;
    void this.poll();
  }

  /** No more questions and no more views; safe to call at any time. */
  stop(): void {
    this.stopped = true;
    this.deps.clock.clearTimeout(this.timer);
    this.timer = undefined;
  }

  get following(): boolean {
    return !this.stopped;
  }

  private show(view: JobView): void {
    if (this.stopped) return;
    this.deps.onView(view);
    if (view.final) this.stop();
  }

  private async poll(): Promise<void> {
    this.timer = undefined;
    let view: JobView;
    try {
      view = jobView(this.job.printer, parseJobStatus(await this.deps.query(this.job)));
    } catch (e) {
      // The server may come back (a restarted spooler): say so and keep asking.
      view = { text: errorText(e), tone: 'problem', final: false };
    }
    if (this.stopped) return;
    if (!view.final && this.deps.clock.now() >= this.deadline) {
      this.show(stillWaiting(view));
      return;
    }
    this.show(view);
    if (!this.stopped) this.timer = this.deps.clock.setTimeout(() => void this.poll(), POLL_MS);
  }
}
