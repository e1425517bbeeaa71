import { describe, expect, it } from 'vitest';
import { customCopiesText, filterCopiesInput } from './copies';

describe('free copies field', () => {
  it.each([
    // typing 7, then a letter, then 5
    ['7', '7', 7],
    ['7a', '7', 7],
    ['75', '20', 20],
    ['0', '0', 1],
    ['1', '1', 1],
    ['12', '12', 12],
    ['20', '20', 20],
    ['35', '20', 20],
    ['123', '12', 12],
    ['1.5', '15', 15],
    ['-3', '3', 3],
    ['', '', null],
    ['abc', '', null],
  ])('%j shows %j and sets %s', (raw, shown, copies) => {
    expect(filterCopiesInput(raw)).toEqual({ shown, copies });
  });

  it('shows the count only when no chip has it', () => {
    expect([1, 2, 4, 8, 3, 20].map(customCopiesText)).toEqual(['', '', '', '', '3', '20']);
  });
});
