/**
 * What the image view needs to show a crop frame: the sheet set-up last used
 * (the print dialog's values, remembered under `lumora.printSettings`), the
 * choices beside it (fill or fit, cut guides, the ID format per size,
 * remembered under `lumora.sheetChoices`) and each image tab's own frame.
 */
import { cellAspect, conformFrame, validPhoto, type CropRect, type Size } from '../../photo/crop';
import { chosenFormat, formatsForCell, frameGuides, sizeKey, type IdFormat } from '../../photo/idFormats';
import { defaultSettings, settingsFromStored, type PrintSettings } from '../../photo/settings';
import { choicesFromStored, type SheetChoices } from '../../photo/sheetChoices';
import type { ImageTab } from '../../photo/tabs';
import { presets } from '../presets.svelte';
import { settings } from '../settings.svelte';

class SheetSetup {
  /** The print settings last remembered in this run; null until the dialog first writes them. */
  remembered = $state<PrintSettings | null>(null);
  choices = $state<SheetChoices>(choicesFromStored(settings.sheetChoices.read()));
}

export const sheetSetup = new SheetSetup();

/** The print settings the next sheet starts from. */
export function currentSettings(): PrintSettings {
  return (
    sheetSetup.remembered ??
    settingsFromStored(settings.printSettings.read(), defaultSettings(presets.paper, presets.photo))
  );
}

/** Called by the print dialog whenever it remembers its values. */
export function rememberSettings(values: PrintSettings): void {
  sheetSetup.remembered = values;
}

/** The choices as stored now (the store may have been changed since the page loaded). */
export function reloadChoices(): SheetChoices {
  sheetSetup.choices = choicesFromStored(settings.sheetChoices.read());
  return sheetSetup.choices;
}

export function rememberChoices(change: Partial<Pick<SheetChoices, 'fill' | 'cutGuides'>>): void {
  Object.assign(sheetSetup.choices, change);
  settings.sheetChoices.write($state.snapshot(sheetSetup.choices));
}

/** The operator's pick among the formats of one size; kept for the next photo of that size. */
export function chooseIdFormat(format: IdFormat): void {
  sheetSetup.choices.idFormats[sizeKey(format)] = format.id;
  settings.sheetChoices.write($state.snapshot(sheetSetup.choices));
}

/** Whether a sheet with these settings and this fill choice is cropped: both photo sizes are needed. */
export function fills(
  s: Pick<PrintSettings, 'photoWidth' | 'photoLength'>,
  fill: boolean,
  photo: Size | null,
): boolean {
  return fill && cellAspect(s.photoWidth, s.photoLength) !== null && validPhoto(photo);
}

/** The crop a sheet of these settings gets from `frame`, or null when it fits the whole photo. */
export function cropFor(
  s: Pick<PrintSettings, 'photoWidth' | 'photoLength'>,
  fill: boolean,
  photo: Size | null,
  frame: CropRect | null | undefined,
): CropRect | null {
  const aspect = cellAspect(s.photoWidth, s.photoLength);
  if (!fill || aspect === null || !validPhoto(photo)) return null;
  return conformFrame(frame, photo, aspect);
}

export interface ImageFrame {
  frame: CropRect;
  aspect: number;
  photo: Size;
  /** The formats of the cell's size, and the one whose guides are shown. */
  formats: IdFormat[];
  format: IdFormat | null;
  guides: ReturnType<typeof frameGuides> | null;
}

/** The frame an image tab shows, or null when the next sheet fits the whole photo. */
export function imageFrame(tab: ImageTab): ImageFrame | null {
  const s = currentSettings();
  const photo = { width: tab.width, height: tab.height };
  const frame = cropFor(s, sheetSetup.choices.fill, photo, tab.crop);
  if (!frame) return null;
  const formats = formatsForCell(s.photoWidth, s.photoLength);
  const format = chosenFormat(formats, sheetSetup.choices.idFormats);
  return {
    frame,
    aspect: cellAspect(s.photoWidth, s.photoLength)!,
    photo,
    formats,
    format,
    guides: format ? frameGuides(format, s.photoLength!) : null,
  };
}

/** The operator moved or resized the frame. */
export function setImageCrop(tab: ImageTab, frame: CropRect): void {
  tab.crop = { ...frame };
}
