/** The fifteen application commands the host answers, in the host's table order. */
export const COMMAND_NAMES = [
  'search_images',
  'read_image_as_data_url',
  'print_sheet',
  'print_qr',
  'store_auth_token',
  'get_auth_token',
  'clear_auth_token',
  'list_printers',
  'send_otp',
  'verify_otp',
  'list_orders',
  'list_documents',
  'mark_consumed',
  'print_document',
  'fetch_qr_code',
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

/** The one shell operation the page uses besides the commands: the folder chooser. */
export const DIALOG_OPEN = 'dialog_open' as const;
export type ShellOperation = typeof DIALOG_OPEN;

export type HostCall = CommandName | ShellOperation;

/** Saved session record as `get_auth_token` answers it. */
export interface SavedSession {
  token: string;
  expiryMs: number;
}

export interface SendOtpResult {
  success: boolean;
  requestId?: string;
  message?: string;
}

export interface VerifyOtpResult {
  success: boolean;
  token?: string;
  expiresInSeconds?: number;
  message?: string;
}

export interface DialogOpenOptions {
  directory: boolean;
  multiple: boolean;
}
