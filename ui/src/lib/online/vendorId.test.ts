import { describe, expect, it } from 'vitest';
import { formatVendorId, isValidVendorId } from './vendorId';

describe('formatVendorId', () => {
  it.each([
    ['ab12cd3456', 'AB-CD-3456'],
    ['abc', 'AB-C'],
    ['12ab', 'AB'],
    ['AB-CD-12345', 'AB-CD-1234'],
    ['AB-', 'AB'],
    ['AB-C', 'AB-C'],
    ['AB--CD', 'AB-CD'],
    ['ab cd 12 34', 'AB-CD-1234'],
    ['AB-CD-12E4', 'AB-CD-124'],
    ['a1b2c3d4', 'AB-CD-4'],
    ['', ''],
    ['-- !', ''],
    ['ÄB-CD-1234', 'BC-D'],
  ])('%j becomes %j', (typed, shown) => {
    expect(formatVendorId(typed)).toBe(shown);
  });

  it('is stable on its own output, so re-formatting never moves the text', () => {
    for (const s of ['AB', 'AB-C', 'AB-CD', 'AB-CD-1', 'AB-CD-1234']) {
      expect(formatVendorId(s)).toBe(s);
    }
  });

  it('accepts a hyphen typed early only once the next letter arrives', () => {
    // keystroke by keystroke, as the field re-formats after every one
    let field = '';
    const shown: string[] = [];
    for (const key of 'ab-c-d-1234') {
      field = formatVendorId(field + key);
      shown.push(field);
    }
    expect(shown).toEqual([
      'A',
      'AB',
      'AB',
      'AB-C',
      'AB-C',
      'AB-CD',
      'AB-CD',
      'AB-CD-1',
      'AB-CD-12',
      'AB-CD-123',
      'AB-CD-1234',
    ]);
  });
});

describe('isValidVendorId', () => {
  it.each([
    ['AB-CD-1234', true],
    ['AB-CD-123', false],
    ['ab-cd-1234', false],
    ['AB-CD-12345', false],
    ['ABCD1234', false],
    [' AB-CD-1234', false],
  ])('%j → %s', (id, valid) => {
    expect(isValidVendorId(id)).toBe(valid);
  });
});
