import { afterEach, describe, expect, it } from 'vitest';
import { FakeHost } from './fake';
import { NO_HOST_TEXT, errorText, invoke } from './invoke';

afterEach(() => {
  delete window.__lumora_invoke;
});

describe('invoke', () => {
  it('hands the name and an argument record to the bridge and returns its reply', async () => {
    const host = new FakeHost({ search_images: (a) => [{ name: 'a.jpg', path: `${a.folder}/a.jpg` }] }).install();
    expect(await invoke('search_images', { folder: '/p', query: 'a' })).toEqual([{ name: 'a.jpg', path: '/p/a.jpg' }]);
    await invoke('list_printers').catch(() => {});
    expect(host.calls).toEqual([
      { command: 'search_images', args: { folder: '/p', query: 'a' } },
      { command: 'list_printers', args: {} },
    ]);
  });

  it('fails with the error text of the command', async () => {
    new FakeHost({ list_orders: () => Promise.reject('401 Unauthorized') }).install();
    await expect(invoke('list_orders', { token: 't' })).rejects.toBe('401 Unauthorized');
  });

  it('fails with a clear text when no host bridge exists', async () => {
    await expect(invoke('get_auth_token')).rejects.toBe(NO_HOST_TEXT);
  });
});

describe('error text', () => {
  it.each([
    ['a text', 'a text'],
    [new Error('boom'), 'boom'],
    [{ message: 'from a record' }, 'from a record'],
    [{ code: 3 }, '{"code":3}'],
    [42, '42'],
  ])('%j → %s', (e, text) => {
    expect(errorText(e)).toBe(text);
  });
});
