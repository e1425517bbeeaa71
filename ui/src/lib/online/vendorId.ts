/** AA-AA-0000: two letters, two letters, four digits. */
export const VENDOR_ID_PATTERN = /^[A-Z]{2}-[A-Z]{2}-\d{4}$/;

export const VENDOR_ID_MAX_LENGTH = 10;

export function isValidVendorId(text: string): boolean {
  return VENDOR_ID_PATTERN.test(text);
}

/**
 * Rewrites whatever the operator typed or pasted into the AA-AA-0000 shape,
 * so the field never holds anything the service would refuse for its form.
 * Characters that cannot go into the next open group are dropped rather than
 * kept for later: digits typed before both letter pairs are complete vanish,
 * as does a hyphen typed early (the groups are re-joined every time).
 */
export function formatVendorId(text: string): string {
  const chars = text.toUpperCase().replace(/[^A-Z0-9]/g, '');
  let first = '';
  let second = '';
  let digits = '';
  for (const ch of chars) {
    const isLetter = ch >= 'A' && ch <= 'Z';
    if (isLetter) {
      if (first.length < 2) first += ch;
      else if (second.length < 2) second += ch;
    } else if (first.length === 2 && second.length === 2 && digits.length < 4) {
      digits += ch;
    }
  }
  return [first, second, digits].filter((g) => g !== '').join('-');
}
