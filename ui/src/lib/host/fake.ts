import type { HostCall } from './commands';

export type FakeHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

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
  private handlers = new Map<string, FakeHandler>();

  constructor(handlers: Partial<Record<HostCall, FakeHandler>> = {}) {
    for (const [k, v] of Object.entries(handlers)) if (v) this.handlers.set(k, v);
  }

  on(command: HostCall, handler: FakeHandler): this {
    this.handlers.set(command, handler);
    return this;
  }

  callsOf(command: HostCall): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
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
