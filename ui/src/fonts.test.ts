// The shipped fonts are cut down to the characters the page needs
// (scripts/subset-fonts.py); text that uses one they lack would be drawn in
// another typeface. Reads each font's character map (cmap formats 4 and 12)
// and every character in the page's sources.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const ui = join(__dirname, '..');

function characterMap(file: string): Set<number> {
  const data = readFileSync(file);
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const tables = view.getUint16(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++) {
    const record = 12 + 16 * i;
    if (data.toString('latin1', record, record + 4) === 'cmap') cmap = view.getUint32(record + 8);
  }
  if (cmap < 0) throw new Error(file + ' has no character map');
  const found = new Set<number>();
  for (let i = 0, n = view.getUint16(cmap + 2); i < n; i++) {
    const sub = cmap + view.getUint32(cmap + 4 + 8 * i + 4);
    const format = view.getUint16(sub);
    if (format === 4) {
      const segments = view.getUint16(sub + 6) / 2;
      const ends = sub + 14;
      const starts = ends + 2 * segments + 2;
      const deltas = starts + 2 * segments;
      const offsets = deltas + 2 * segments;
      for (let s = 0; s < segments; s++) {
        const start = view.getUint16(starts + 2 * s);
        const end = view.getUint16(ends + 2 * s);
        const delta = view.getUint16(deltas + 2 * s);
        const offset = view.getUint16(offsets + 2 * s);
        for (let c = start; c <= end && c !== 0xffff; c++) {
          // With an offset, the glyph comes from the id array (0 there stays 0).
          const stored = offset === 0 ? c : view.getUint16(offsets + 2 * s + offset + 2 * (c - start));
          const glyph = offset !== 0 && stored === 0 ? 0 : (stored + delta) & 0xffff;
          if (glyph !== 0) found.add(c);
        }
      }
    } else if (format === 12) {
      for (let g = 0, groups = view.getUint32(sub + 12); g < groups; g++) {
        const group = sub + 16 + 12 * g;
        for (let c = view.getUint32(group); c <= view.getUint32(group + 4); c++) found.add(c);
      }
    }
  }
  return found;
}

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(svelte|ts)$/.test(name) && !name.includes('.test.') ? [path] : [];
  });
}

describe('the shipped fonts', () => {
  const faces = ['Roboto-Regular.ttf', 'Roboto-Medium.ttf', 'Roboto-Bold.ttf'];

  it.each(faces)('%s draws every character of the page and of Latin-script names', (face) => {
    const map = characterMap(join(ui, 'static', 'fonts', face));
    const whole = characterMap(join(ui, 'fonts', face));
    const used = new Set<number>();
    for (const file of [...sources(join(ui, 'src')), join(ui, 'index.html')]) {
      for (const ch of readFileSync(file, 'utf8')) if (ch.codePointAt(0)! >= 0x20) used.add(ch.codePointAt(0)!);
    }
    for (let c = 0x20; c <= 0x17f; c++) if (c < 0x7f || c >= 0xa0) used.add(c);
    // What the whole face lacks, no subset of it can have.
    const missing = [...used].filter((c) => whole.has(c) && !map.has(c));
    expect(missing.map((c) => String.fromCodePoint(c))).toEqual([]);
    expect(map.size).toBeLessThan(whole.size / 4);
  });
});
