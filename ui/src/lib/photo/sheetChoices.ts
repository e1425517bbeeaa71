// The print dialog's choices besides the print settings object: fill the cell
// with a crop of the photo or fit the whole photo, cut guides on the sheet, and
// the ID format chosen for each size that several formats share. They are
// remembered as a record of their own, so that the print settings keep their
// shape.

export interface SheetChoices {
  /** Fill the cell with the crop frame's part of the photo; false fits the whole photo. */
  fill: boolean;
  cutGuides: boolean;
  /** The chosen format's id, by size key ("35x45"). */
  idFormats: Record<string, string>;
}

export function defaultChoices(): SheetChoices {
  return { fill: true, cutGuides: false, idFormats: {} };
}

/**
 * Takes the record as parsed from the store. Each member is taken on its own
 * when it has the right type, so a damaged member costs only itself.
 */
export function choicesFromStored(value: unknown): SheetChoices {
  const out = defaultChoices();
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return out;
  const v = value as Record<string, unknown>;
  if (typeof v.fill === 'boolean') out.fill = v.fill;
  if (typeof v.cutGuides === 'boolean') out.cutGuides = v.cutGuides;
  const formats = v.idFormats;
  if (formats !== null && typeof formats === 'object' && !Array.isArray(formats)) {
    for (const [key, id] of Object.entries(formats)) if (typeof id === 'string') out.idFormats[key] = id;
  }
  return out;
}
