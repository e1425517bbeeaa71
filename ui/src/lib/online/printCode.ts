/** One upper-case letter and four digits, e.g. A1010. */
export const PRINT_CODE_PATTERN = /^[A-Z][0-9]{4}$/;
export const PRINT_CODE_MAX_LENGTH = 5;
export const INVALID_PRINT_CODE = 'Enter a valid code: 1 uppercase letter followed by 4 digits (e.g. A1010)';

/** The code as it is stored and sent, or null when the input is not a print code. */
export function normalisePrintCode(input: string): string | null {
  const code = input.trim().toUpperCase();
  return PRINT_CODE_PATTERN.test(code) ? code : null;
}
