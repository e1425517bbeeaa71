import { describe, expect, it } from 'vitest';
import { ManualClock } from '../state/clock';
import { flush } from '../state/testing';
import { GIVE_UP_MS, JobFollower } from './jobFollower';
import type { JobRef, JobView } from './jobStatus';

const JOB: JobRef = { printer: 'Counter', jobId: 7 };

/** A follower on a manual clock whose host answers from `replies` in turn (the last one again and again). */
function follow(replies: Array<unknown | Error>) {
  const clock = new ManualClock();
  const views: JobView[] = [];
  const asked: JobRef[] = [];
  let i = 0;
  const follower = new JobFollower(JOB, {
    clock,
    onView: (v) => views.push(v),
    query: async (job) => {
      asked.push(job);
      const r = replies[Math.min(i++, replies.length - 1)];
      if (r instanceof Error) throw r.message;
      return r;
    },
  });
  /** Moves the clock on second by second, letting each answer arrive. */
  const seconds = async (n: number) => {
    for (let k = 0; k < n; k++) {
      await flush();
      clock.advance(1000);
      await flush();
    }
  };
  return { clock, views, asked, follower, seconds };
}

const texts = (views: JobView[]) => views.map((v) => v.text);

describe('following a job', () => {
  it('asks once a second until the job is final, then stops with no timer left', async () => {
    const f = follow([{ state: 'pending' }, { state: 'processing' }, { state: 'processing' }, { state: 'completed' }]);
    await flush();
    expect(texts(f.views)).toEqual(['Queued']);
    await f.seconds(10);
    expect(texts(f.views)).toEqual(['Queued', 'Printing', 'Printing', 'Printed']);
    expect(f.asked).toEqual([JOB, JOB, JOB, JOB]);
    expect(f.follower.following).toBe(false);
    expect(f.clock.pending).toBe(0);
  });

  it('tells a stop in words and goes on asking until the printer is back', async () => {
    const stopped = {
      state: 'pending',
      printerState: 'stopped',
      printerReasons: ['paused'],
      message: 'Out of paper in tray 2',
    };
    const f = follow([stopped, stopped, { state: 'completed' }]);
    await f.seconds(3);
    expect(texts(f.views)).toEqual([
      'Printer "Counter" is stopped: Out of paper in tray 2',
      'Printer "Counter" is stopped: Out of paper in tray 2',
      'Printed',
    ]);
  });

  it('shows a failed question and asks again', async () => {
    const f = follow([new Error('Cannot reach the print server'), { state: 'aborted' }]);
    await f.seconds(1);
    expect(f.views).toEqual([
      { text: 'Cannot reach the print server', tone: 'problem', final: false },
      { text: 'The printer could not print this job', tone: 'problem', final: true },
    ]);
    expect(f.clock.pending).toBe(0);
  });

  it('gives up after ten minutes with the last problem, and asks nothing more', async () => {
    const f = follow([{ state: 'pending', printerReasons: ['media-empty-error'] }]);
    await f.seconds(5);
    // Nothing happens in between: skip most of it.
    f.clock.jump(GIVE_UP_MS - 7000);
    await f.seconds(1);
    expect(f.follower.following).toBe(true);
    expect(f.views.at(-1)?.text).toBe('Printer "Counter" is out of paper');
    await f.seconds(1);
    expect(f.views.at(-1)).toEqual({
      text: 'Still waiting for the printer (Printer "Counter" is out of paper)',
      tone: 'problem',
      final: true,
    });
    const asked = f.asked.length;
    await f.seconds(30);
    expect(f.asked.length).toBe(asked);
    expect(f.clock.pending).toBe(0);
  });

  it('stops at once when its place goes away, also while an answer is on its way', async () => {
    let answer: (v: unknown) => void = () => {};
    const clock = new ManualClock();
    const views: JobView[] = [];
    const follower = new JobFollower(JOB, {
      clock,
      onView: (v) => views.push(v),
      query: () => new Promise((r) => (answer = r)),
    });
    follower.stop();
    answer({ state: 'completed' });
    await flush();
    clock.advance(5000);
    expect(views).toEqual([]);
    expect(clock.pending).toBe(0);
  });
});
