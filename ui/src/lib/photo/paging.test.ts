import { describe, expect, it } from 'vitest';
import { clampPage, pageCount, parseViewMode, visiblePage } from './paging';

const results = Array.from({ length: 120 }, (_, i) => i);

describe('paging', () => {
  it.each([
    [0, 'table', 1],
    [50, 'table', 1],
    [51, 'table', 2],
    [51, 'grid', 3],
    [120, 'table', 3],
    [120, 'grid', 5],
  ] as const)('%i results in %s view give %i pages', (n, mode, pages) => {
    expect(pageCount(n, mode)).toBe(pages);
  });

  it('cuts the visible page out of the results', () => {
    expect(visiblePage(results, 3, 'table')).toEqual(results.slice(100, 120));
    expect(visiblePage(results, 2, 'grid')).toEqual(results.slice(25, 50));
  });

  it('clamps the page to the page count', () => {
    expect(clampPage(5, pageCount(120, 'table'))).toBe(3);
    expect(clampPage(4, pageCount(0, 'grid'))).toBe(1);
    expect(clampPage(2, 3)).toBe(2);
  });

  it('takes only the two known view modes', () => {
    expect(['grid', 'table', 'GRID', '', null].map(parseViewMode)).toEqual([
      'grid',
      'table',
      'table',
      'table',
      'table',
    ]);
  });
});
