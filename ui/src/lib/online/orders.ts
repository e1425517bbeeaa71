export interface OrderRecord {
  orderId: string;
  username?: string;
  confirmationNumber?: string | null;
  documentCount?: number | null;
}

export interface DocumentEntry {
  id: string;
  filename: string;
  extension: string;
}

/**
 * Splits a confirmation number so that its last five characters, the part
 * customers read out at the counter, can be shown apart from the rest.
 */
export function splitConfirmation(value: unknown): { head: string; tail: string } {
  const text = value == null ? '' : String(value);
  if (text.length <= 5) return { head: '', tail: text };
  return { head: text.slice(0, -5), tail: text.slice(-5) };
}

export function badgeText(documentCount: unknown): string {
  return `${documentCount == null ? '' : String(documentCount)} docs`;
}

function pick(record: Record<string, unknown>, primary: string, fallback: string): string {
  const value = record[primary] ?? record[fallback];
  return value == null ? '' : String(value);
}

/** The service names the same members two ways; either spelling is accepted. */
export function toDocumentEntry(record: unknown): DocumentEntry {
  const r = record && typeof record === 'object' ? (record as Record<string, unknown>) : {};
  return {
    id: pick(r, 'id', 'documentId'),
    filename: pick(r, 'filename', 'documentName'),
    extension: pick(r, 'extension', 'documentType'),
  };
}

export function documentEntries(listing: unknown): DocumentEntry[] {
  const docs = listing && typeof listing === 'object' ? (listing as { documents?: unknown }).documents : null;
  return Array.isArray(docs) ? docs.map(toDocumentEntry) : [];
}
