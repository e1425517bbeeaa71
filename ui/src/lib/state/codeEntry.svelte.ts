/**
 * A row of one-digit boxes, as the sign-in code, the lock screen and the
 * passcode dialog use it: each box keeps the last digit typed, a digit moves
 * the focus on, Backspace in an empty box moves it back, and a full row is
 * handed to its owner.
 */
import { focusById } from './focus';

export const CODE_LENGTH = 4;

export interface CodeEntryHooks {
  /** Called after every keystroke that leaves all boxes filled. */
  complete?: (code: string) => void;
  /** Called when a digit lands in the last box (the focus goes elsewhere). */
  afterLast?: () => void;
  /** While it answers true, typing is refused and empties the box. */
  refused?: () => boolean;
}

const emptyBoxes = (): string[] => Array.from({ length: CODE_LENGTH }, () => '');

/** Keeps only the last decimal digit of a box's text; a non-digit leaves it empty. */
export function lastDigit(text: string): string {
  return text.replace(/\D/g, '').slice(-1);
}

export class CodeEntry {
  boxes = $state<string[]>(emptyBoxes());

  constructor(
    private readonly idPrefix: string,
    private readonly hooks: CodeEntryHooks = {},
  ) {}

  boxId(i: number): string {
    return `${this.idPrefix}-${i}`;
  }

  /** The four digits, or null while a box is empty. */
  get code(): string | null {
    const code = this.boxes.join('');
    return /^\d{4}$/.test(code) ? code : null;
  }

  clear(): void {
    this.boxes = emptyBoxes();
  }

  /** Focuses a box once the pending view update has been applied (it may only then exist or be enabled). */
  focus(i = 0): void {
    void focusById(this.boxId(i));
  }

  /** Typing in box i: returns what the box must show. */
  type(i: number, text: string): string {
    if (this.hooks.refused?.()) {
      this.boxes[i] = '';
      return '';
    }
    const digit = lastDigit(text);
    this.boxes[i] = digit;
    if (digit) {
      if (i < CODE_LENGTH - 1) this.focus(i + 1);
      else this.hooks.afterLast?.();
    }
    const code = this.code;
    if (code !== null) this.hooks.complete?.(code);
    return digit;
  }

  /** Backspace in an empty box goes back one box. */
  backspace(i: number): void {
    if (this.boxes[i] === '' && i > 0) this.focus(i - 1);
  }
}
