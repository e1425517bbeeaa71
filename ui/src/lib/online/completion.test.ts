import { describe, expect, it } from 'vitest';
import { countdownTick, markAllConsumed } from './completion';
import type { DocumentEntry } from './orders';

const doc = (id: string): DocumentEntry => ({ id, filename: `${id}.pdf`, extension: 'pdf' });

describe('countdownTick', () => {
  it('shows 5, 4, 3, 2, 1 and runs out on the fifth tick', () => {
    const shown: number[] = [5];
    let left: number | null = 5;
    let ticks = 0;
    while (left !== null) {
      left = countdownTick(left);
      ticks++;
      if (left !== null) shown.push(left);
    }
    expect(shown).toEqual([5, 4, 3, 2, 1]);
    expect(ticks).toBe(5);
  });

  it('runs out at once when the countdown is absent', () => {
    expect(countdownTick(undefined)).toBeNull();
  });
});

describe('markAllConsumed', () => {
  it('marks each document in list order, one call at a time', async () => {
    const events: string[] = [];
    const result = await markAllConsumed([doc('a'), doc('b'), doc('c')], async (e) => {
      events.push(`start ${e.id}`);
      await new Promise((r) => setTimeout(r, 1));
      events.push(`end ${e.id}`);
    });
    expect(result).toEqual({ ok: true });
    expect(events).toEqual(['start a', 'end a', 'start b', 'end b', 'start c', 'end c']);
  });

  it('stops at the first failure and reports it', async () => {
    const calls: string[] = [];
    const result = await markAllConsumed([doc('a'), doc('b'), doc('c')], async (e) => {
      calls.push(e.id);
      if (e.id === 'b') throw 'Failed to mark consumed (status 401 Unauthorized)';
    });
    expect(calls).toEqual(['a', 'b']);
    expect(result).toEqual({
      ok: false,
      error: 'Failed to mark consumed (status 401 Unauthorized)',
      failedAt: 1,
    });
  });
});
