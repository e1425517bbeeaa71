export const RESEND_SECONDS = 40;

export const SEND_FAILED = 'Failed to send OTP';
export const CODE_REFUSED = 'Invalid code. Please try again.';
export const INVALID_VENDOR_ID = 'Enter a valid Vendor ID (AA-AA-0000)';

function messageOf(result: unknown): string {
  if (result && typeof result === 'object' && 'message' in result) {
    const m = (result as { message?: unknown }).message;
    if (typeof m === 'string') return m;
  }
  return '';
}

export type SendOutcome = { ok: true; requestId: string } | { ok: false; message: string };

/** Only `success: true` with a request ID counts; anything else is a failed send. */
export function readSendResult(result: unknown): SendOutcome {
  const r = (result ?? {}) as { success?: unknown; requestId?: unknown };
  if (r.success === true && typeof r.requestId === 'string' && r.requestId !== '') {
    return { ok: true, requestId: r.requestId };
  }
  return { ok: false, message: messageOf(result) || SEND_FAILED };
}

export type VerifyOutcome = { ok: true; token: string; expiresInSeconds: number } | { ok: false; message: string };

/** A verification without a token or a usable lifetime is treated as a refused code. */
export function readVerifyResult(result: unknown): VerifyOutcome {
  const r = (result ?? {}) as { success?: unknown; token?: unknown; expiresInSeconds?: unknown };
  const lifetime = r.expiresInSeconds;
  if (
    r.success === true &&
    typeof r.token === 'string' &&
    r.token !== '' &&
    typeof lifetime === 'number' &&
    Number.isFinite(lifetime) &&
    lifetime !== 0
  ) {
    return { ok: true, token: r.token, expiresInSeconds: lifetime };
  }
  return { ok: false, message: messageOf(result) || CODE_REFUSED };
}
