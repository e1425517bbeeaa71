import { describe, expect, it, vi } from 'vitest';
import { CodeEntry, lastDigit } from './codeEntry.svelte';
import { flush } from './testing';

describe('lastDigit', () => {
  it.each([
    ['7', '7'],
    ['37', '7'],
    ['a', ''],
    ['5x', '5'],
    ['3a', '3'],
    ['', ''],
    ['٣', ''], // only 0 to 9 count as digits
  ])('%j keeps %j', (typed, kept) => {
    expect(lastDigit(typed)).toBe(kept);
  });
});

describe('a code entry', () => {
  it('hands over the code after every keystroke that leaves the row full, and only then', () => {
    const complete = vi.fn();
    const entry = new CodeEntry('t', { complete });
    [...'123'].forEach((d, i) => entry.type(i, d));
    expect(complete).not.toHaveBeenCalled();
    expect(entry.code).toBeNull();
    entry.type(3, 'x4');
    expect(complete).toHaveBeenLastCalledWith('1234');
    entry.type(1, '9');
    expect(complete).toHaveBeenLastCalledWith('1934');
    entry.type(1, 'a');
    expect(entry.boxes).toEqual(['1', '', '3', '4']);
    expect(complete).toHaveBeenCalledTimes(2);
  });

  it('empties the box while typing is refused, and calls on after the last box', () => {
    let refused = true;
    const afterLast = vi.fn();
    const entry = new CodeEntry('t', { refused: () => refused, afterLast });
    entry.boxes[0] = '5';
    expect(entry.type(0, '6')).toBe('');
    expect(entry.boxes[0]).toBe('');
    refused = false;
    entry.type(3, '8');
    expect(afterLast).toHaveBeenCalledTimes(1);
    entry.type(3, '');
    expect(afterLast).toHaveBeenCalledTimes(1);
  });

  it('moves the focus on after a digit and back on Backspace in an empty box', async () => {
    document.body.innerHTML = [0, 1, 2, 3].map((i) => `<input id="row-${i}">`).join('');
    const entry = new CodeEntry('row');
    entry.type(0, '1');
    await vi.waitFor(() => expect(document.activeElement?.id).toBe('row-1'));
    entry.backspace(1);
    await vi.waitFor(() => expect(document.activeElement?.id).toBe('row-0'));
    entry.backspace(0);
    entry.type(1, '2');
    await vi.waitFor(() => expect(document.activeElement?.id).toBe('row-2'));
    entry.backspace(0); // box 0 holds a digit: the focus stays
    await flush();
    expect(document.activeElement?.id).toBe('row-2');
  });
});
