import { describe, expect, it } from 'vitest';
import { badgeText, documentEntries, splitConfirmation, toDocumentEntry } from './orders';
import { normalisePrintCode } from './printCode';

describe('normalisePrintCode', () => {
  it.each([
    ['A1010', 'A1010'],
    ['  a1010 ', 'A1010'],
    ['z9999', 'Z9999'],
    ['AB123', null],
    ['A101', null],
    ['A10100', null],
    ['1A010', null],
    ['A 1010', null],
    ['', null],
    ['Ä1010', null],
  ])('%j → %j', (typed, stored) => {
    expect(normalisePrintCode(typed)).toBe(stored);
  });
});

describe('splitConfirmation', () => {
  it.each([
    ['AB12345678', { head: 'AB123', tail: '45678' }],
    ['123456', { head: '1', tail: '23456' }],
    ['12345', { head: '', tail: '12345' }],
    ['99', { head: '', tail: '99' }],
    ['', { head: '', tail: '' }],
    [null, { head: '', tail: '' }],
    [undefined, { head: '', tail: '' }],
  ])('%j → %j', (value, parts) => {
    expect(splitConfirmation(value)).toEqual(parts);
  });
});

describe('badgeText', () => {
  it.each([
    [3, '3 docs'],
    [0, '0 docs'],
    [undefined, ' docs'],
    [null, ' docs'],
  ])('%j → %j', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});

describe('toDocumentEntry', () => {
  it.each([
    [
      { id: 'd1', filename: 'a.pdf', extension: 'pdf' },
      { id: 'd1', filename: 'a.pdf', extension: 'pdf' },
    ],
    [
      { documentId: 'd2', documentName: 'b.jpg', documentType: 'jpg' },
      { id: 'd2', filename: 'b.jpg', extension: 'jpg' },
    ],
    [
      { id: null, documentId: 'd3', filename: null, documentName: 'c', extension: null, documentType: 'png' },
      { id: 'd3', filename: 'c', extension: 'png' },
    ],
    [
      {
        id: 'd4',
        documentId: 'ignored',
        filename: 'x',
        documentName: 'ignored',
        extension: 'pdf',
        documentType: 'jpg',
      },
      { id: 'd4', filename: 'x', extension: 'pdf' },
    ],
    // an empty text is present, so it does not fall back
    [
      { id: '', documentId: 'd5' },
      { id: '', filename: '', extension: '' },
    ],
    [
      { id: null, documentId: null },
      { id: '', filename: '', extension: '' },
    ],
    [{}, { id: '', filename: '', extension: '' }],
    [
      { id: 42, filename: 'n', extension: 'pdf' },
      { id: '42', filename: 'n', extension: 'pdf' },
    ],
    [null, { id: '', filename: '', extension: '' }],
  ])('%j → %j', (record, entry) => {
    expect(toDocumentEntry(record)).toEqual(entry);
  });
});

describe('documentEntries', () => {
  it.each([
    [{ documents: [{ id: 'a' }, { documentId: 'b' }] }, ['a', 'b']],
    [{ documents: [] }, []],
    [{}, []],
    [{ documents: null }, []],
    [[{ id: 'a' }], []],
    [null, []],
  ])('%j gives ids %j in order', (listing, ids) => {
    expect(documentEntries(listing).map((e) => e.id)).toEqual(ids);
  });
});
