import { describe, expect, it } from 'vitest';
import { COMMANDS } from './commands';
import hostTable from './commands.json';

interface HostEntry {
  name: string;
  args: { key: string; type: string }[];
}

// Only what both sides must agree on: names, argument keys, their order and types.
const shape = (entries: HostEntry[]) =>
  entries.map(({ name, args }) => ({ name, args: args.map(({ key, type }) => ({ key, type })) }));

describe('the page command map', () => {
  it("matches the host's command table: names, argument keys, order and types", () => {
    const page = Object.entries(COMMANDS).map(([name, c]) => ({
      name,
      args: Object.entries(c.args).map(([key, type]) => ({ key, type })),
    }));
    expect(page).toEqual(shape(hostTable.commands));
  });

  it('uses snake-case command names and camel-case argument keys', () => {
    for (const [name, c] of Object.entries(COMMANDS)) {
      expect(name).toMatch(/^[a-z]+(_[a-z]+)*$/);
      for (const key of Object.keys(c.args)) expect(key).toMatch(/^[a-z]+([A-Z][a-z]*)*$/);
    }
  });
});
