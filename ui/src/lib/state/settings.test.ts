import { beforeEach, describe, expect, it } from 'vitest';
import { defaultPresets } from './presets';
import { disableWriteBack, enableWriteBack, parseWholeNumber, printCodeKey, settings } from './settings.svelte';

beforeEach(() => {
  localStorage.clear();
  disableWriteBack();
});

describe('write-back after the restore', () => {
  it('stores folder, view mode and preset lists only once the restore has finished', () => {
    settings.selectedFolder.save('/photos');
    settings.viewMode.save('grid');
    settings.paperPresets.save(defaultPresets('paper'));
    settings.photoPresets.save([]);
    expect(localStorage.length).toBe(0);

    enableWriteBack();
    settings.selectedFolder.save('/photos');
    settings.viewMode.save('grid');
    settings.photoPresets.save([{ name: 'S', width: null, length: 2 }]);
    expect(localStorage.getItem('lumora.selectedFolder')).toBe('/photos');
    expect(localStorage.getItem('lumora.viewMode')).toBe('grid');
    expect(localStorage.getItem('lumora.photoPresets')).toBe('[{"name":"S","width":null,"length":2}]');
  });

  it('removes the folder key when the folder becomes empty', () => {
    enableWriteBack();
    settings.selectedFolder.save('/photos');
    settings.selectedFolder.save('');
    expect(localStorage.getItem('lumora.selectedFolder')).toBeNull();
  });
});

describe('reading', () => {
  it.each([
    [null, 0],
    ['3', 3],
    [' 4 ', 4],
    ['abc', 0],
    ['', 0],
    ['2.5', 0],
    ['1718000000000', 1718000000000],
  ])('whole number %j reads %i', (text, n) => {
    expect(parseWholeNumber(text)).toBe(n);
  });

  it('takes only "table" or "grid" as view mode', () => {
    localStorage.setItem('lumora.viewMode', 'tiles');
    expect(settings.viewMode.read()).toBeNull();
    localStorage.setItem('lumora.viewMode', 'grid');
    expect(settings.viewMode.read()).toBe('grid');
  });

  it('tells an absent preset list from one that is not JSON', () => {
    expect(settings.paperPresets.read()).toEqual({ status: 'absent' });
    localStorage.setItem('lumora.paperPresets', '[{"name":"A"');
    expect(settings.paperPresets.read()).toEqual({ status: 'invalid' });
    localStorage.setItem('lumora.paperPresets', '[{"name":"A","width":1}]');
    expect(settings.paperPresets.read()).toEqual({ status: 'ok', list: [{ name: 'A', width: 1, length: null }] });
  });

  it('reads print settings that are not JSON as none', () => {
    localStorage.setItem('lumora.printSettings', '{oops');
    expect(settings.printSettings.read()).toBeNull();
  });

  it('keeps one print code per order under the prefix key', () => {
    settings.printCode.write('42', 'A1010');
    expect(printCodeKey('42')).toBe('lumora.printCode.42');
    expect(localStorage.getItem('lumora.printCode.42')).toBe('A1010');
    settings.printCode.remove('42');
    expect(settings.printCode.read('42')).toBeNull();
  });
});
