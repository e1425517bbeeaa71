import type { HostArgs, HostCall } from './commands';

/**
 * A fake command's answer. Its reply is left open: tests hand the page
 * malformed replies on purpose.
 */
export type FakeHandler<C extends HostCall = HostCall> = (args: HostArgs<C>) => unknown;

export type FakeHandlers = { [C in HostCall]?: FakeHandler<C> };

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

/**
 * A test double of the host for unit and component tests. Unknown commands
 * reject the way the host does; a handler that throws becomes the error text.
 */
export class FakeHost {
  readonly calls: FakeCall[] = [];
  private handlers = new Map<string, (args: Record<string, unknown>) => unknown>();

  constructor(handlers: FakeHandlers = {}) {
    for (const [k, v] of Object.entries(handlers))
      if (v) this.handlers.set(k, v as (args: Record<string, unknown>) => unknown);
  }

  on<C extends HostCall>(command: C, handler: FakeHandler<C>): this {
    this.handlers.set(command, handler as (args: Record<string, unknown>) => unknown);
    return this;
  }

  callsOf<C extends HostCall>(command: C): HostArgs<C>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args as HostArgs<C>);
  }

  readonly bridge = async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ command, args });
    const h = this.handlers.get(command);
    if (!h) throw `Command ${command} not found`;
    try {
      const v = await h(args);
      return v === undefined ? null : v;
    } catch (e) {
      throw typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
    }
  };

  install(): this {
    window.__lumora_invoke = this.bridge;
    return this;
  }
}
