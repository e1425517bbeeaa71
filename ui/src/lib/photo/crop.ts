// The crop frame of a photo printed to fill its cell: a rectangle of the
// cell's shape, in whole pixels of the photo as seen upright (the host cuts
// exactly these pixels out). Every operation returns a frame that lies wholly
// inside the photo; the image view only maps pointer and keys onto them.

/** Whole pixels of the upright photo; what `print_sheet` takes as `crop`. */
export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Where the photo is drawn on screen, as `getBoundingClientRect` gives it. */
export interface ScreenBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Corner = 'nw' | 'ne' | 'sw' | 'se';
export const CORNERS: readonly Corner[] = ['nw', 'ne', 'sw', 'se'];

/** The smallest frame: a twentieth of the largest, and never below this many pixels high. */
const MIN_SHARE = 0.05;
const MIN_PIXELS = 16;
/** One press of + or −, or one notch of the wheel, resizes by this factor. */
export const SCALE_STEP = 1.05;
/** An arrow key moves by this share of the photo's shorter side (ten times with Shift). */
const KEY_STEP_SHARE = 0.01;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Width : length of a cell with both sizes given, else null (nothing to fill). */
export function cellAspect(
  photoWidth: number | null | undefined,
  photoLength: number | null | undefined,
): number | null {
  if (typeof photoWidth !== 'number' || typeof photoLength !== 'number') return null;
  if (!(photoWidth > 0) || !(photoLength > 0) || !Number.isFinite(photoWidth / photoLength)) return null;
  return photoWidth / photoLength;
}

export function validPhoto(photo: Size | null | undefined): photo is Size {
  return (
    !!photo && Number.isInteger(photo.width) && Number.isInteger(photo.height) && photo.width > 0 && photo.height > 0
  );
}

/** Heights a frame may take inside a room of this size. */
function heightLimits(roomWidth: number, roomHeight: number, photo: Size, aspect: number) {
  const largest = Math.min(photo.height, photo.width / aspect);
  const max = Math.min(roomHeight, roomWidth / aspect);
  const min = Math.min(max, Math.max(MIN_PIXELS, largest * MIN_SHARE));
  return { min, max };
}

/**
 * The whole-pixel size nearest to `height` (within the limits) that keeps the
 * aspect and fits a room of `roomWidth` × `roomHeight`. Each side is at least 1.
 */
function sizeWithin(height: number, roomWidth: number, roomHeight: number, photo: Size, aspect: number): Size {
  const { min, max } = heightLimits(roomWidth, roomHeight, photo, aspect);
  let h = clamp(Math.round(clamp(height, min, max)), 1, Math.floor(roomHeight));
  let w = Math.max(1, Math.round(h * aspect));
  if (w > roomWidth) {
    w = Math.max(1, Math.floor(roomWidth));
    h = clamp(Math.round(w / aspect), 1, Math.floor(roomHeight));
  }
  return { width: w, height: h };
}

/** A frame of this size with its centre as near (cx, cy) as the photo allows. */
function placeAt(cx: number, cy: number, size: Size, photo: Size): CropRect {
  return {
    x: clamp(Math.round(cx - size.width / 2), 0, photo.width - size.width),
    y: clamp(Math.round(cy - size.height / 2), 0, photo.height - size.height),
    width: size.width,
    height: size.height,
  };
}

const centre = (f: CropRect) => ({ x: f.x + f.width / 2, y: f.y + f.height / 2 });

/** The first frame of a photo: the largest of the cell's shape, centred. */
export function largestFrame(photo: Size, aspect: number): CropRect {
  const size = sizeWithin(Infinity, photo.width, photo.height, photo, aspect);
  return placeAt(photo.width / 2, photo.height / 2, size, photo);
}

function isWholeRect(f: CropRect | null | undefined): f is CropRect {
  return (
    !!f &&
    [f.x, f.y, f.width, f.height].every(Number.isInteger) &&
    f.x >= 0 &&
    f.y >= 0 &&
    f.width >= 1 &&
    f.height >= 1
  );
}

/**
 * The frame to use for this cell shape: a frame already of that shape and
 * inside the photo stays as it is; one of another shape (the operator chose
 * another photo size) keeps its centre and height as far as the photo allows;
 * none at all gives the largest centred frame.
 */
export function conformFrame(frame: CropRect | null | undefined, photo: Size, aspect: number): CropRect {
  if (!isWholeRect(frame)) return largestFrame(photo, aspect);
  const size = sizeWithin(frame.height, photo.width, photo.height, photo, aspect);
  const c = centre(frame);
  return placeAt(c.x, c.y, size, photo);
}

/** Moved by (dx, dy) photo pixels, stopping at the photo's edges. */
export function moveFrame(frame: CropRect, dx: number, dy: number, photo: Size): CropRect {
  return {
    ...frame,
    x: clamp(Math.round(frame.x + dx), 0, photo.width - frame.width),
    y: clamp(Math.round(frame.y + dy), 0, photo.height - frame.height),
  };
}

/**
 * Resized by `factor` about its centre, within the smallest and the largest
 * frame; near an edge the frame is pushed back inside. A step always changes
 * the size by at least a pixel, so that a small frame can still grow.
 */
export function scaleFrame(frame: CropRect, factor: number, photo: Size, aspect: number): CropRect {
  let height = frame.height * factor;
  if (factor > 1) height = Math.max(height, frame.height + 1);
  else if (factor < 1) height = Math.min(height, frame.height - 1);
  const size = sizeWithin(height, photo.width, photo.height, photo, aspect);
  const c = centre(frame);
  return placeAt(c.x, c.y, size, photo);
}

/**
 * Dragging `corner` of `start` to `point` (photo pixels): the opposite corner
 * stays put and the frame keeps its shape, as large as the pointer asks along
 * either side, and no larger than the photo leaves room for.
 */
export function resizeFromCorner(
  start: CropRect,
  corner: Corner,
  point: { x: number; y: number },
  photo: Size,
  aspect: number,
): CropRect {
  const east = corner === 'ne' || corner === 'se';
  const south = corner === 'sw' || corner === 'se';
  const ax = east ? start.x : start.x + start.width;
  const ay = south ? start.y : start.y + start.height;
  const roomWidth = east ? photo.width - ax : ax;
  const roomHeight = south ? photo.height - ay : ay;
  const wanted = Math.max(south ? point.y - ay : ay - point.y, (east ? point.x - ax : ax - point.x) / aspect);
  const size = sizeWithin(wanted, roomWidth, roomHeight, photo, aspect);
  return {
    x: east ? ax : ax - size.width,
    y: south ? ay : ay - size.height,
    width: size.width,
    height: size.height,
  };
}

/** A point on screen in photo pixels. */
export function toPhotoPoint(clientX: number, clientY: number, box: ScreenBox, photo: Size): { x: number; y: number } {
  if (!(box.width > 0) || !(box.height > 0)) return { x: 0, y: 0 };
  return {
    x: ((clientX - box.left) * photo.width) / box.width,
    y: ((clientY - box.top) * photo.height) / box.height,
  };
}

/** A movement on screen in photo pixels. */
export function toPhotoDelta(dx: number, dy: number, box: ScreenBox, photo: Size): { x: number; y: number } {
  if (!(box.width > 0) || !(box.height > 0)) return { x: 0, y: 0 };
  return { x: (dx * photo.width) / box.width, y: (dy * photo.height) / box.height };
}

/** The frame in percent of the photo drawn on screen. */
export function framePercent(
  frame: CropRect,
  photo: Size,
): { left: number; top: number; width: number; height: number } {
  return {
    left: (frame.x / photo.width) * 100,
    top: (frame.y / photo.height) * 100,
    width: (frame.width / photo.width) * 100,
    height: (frame.height / photo.height) * 100,
  };
}

/**
 * What a key does to the frame: the arrows move it (Shift: ten times as far),
 * + and − resize it about its centre. Null for any other key.
 */
export function frameAfterKey(
  key: string,
  shift: boolean,
  frame: CropRect,
  photo: Size,
  aspect: number,
): CropRect | null {
  const step = Math.max(1, Math.round(Math.min(photo.width, photo.height) * KEY_STEP_SHARE)) * (shift ? 10 : 1);
  switch (key) {
    case 'ArrowLeft':
      return moveFrame(frame, -step, 0, photo);
    case 'ArrowRight':
      return moveFrame(frame, step, 0, photo);
    case 'ArrowUp':
      return moveFrame(frame, 0, -step, photo);
    case 'ArrowDown':
      return moveFrame(frame, 0, step, photo);
    case '+':
    case '=':
      return scaleFrame(frame, SCALE_STEP, photo, aspect);
    case '-':
    case '_':
      return scaleFrame(frame, 1 / SCALE_STEP, photo, aspect);
    default:
      return null;
  }
}

/**
 * The resize factor of a wheel turn: away from the operator (negative
 * `deltaY`), and a touchpad pinch spreading the fingers, make the frame larger.
 * A mouse notch (about 100 pixels) is two steps; lines count as 33 pixels.
 */
export function wheelFactor(deltaY: number, deltaMode = 0): number {
  const pixels = deltaMode === 1 ? deltaY * 33 : deltaMode === 2 ? deltaY * 800 : deltaY;
  if (!Number.isFinite(pixels) || pixels === 0) return 1;
  return clamp(SCALE_STEP ** (-pixels / 50), 1 / 1.25, 1.25);
}

/** The frame as it is announced: its size and where it sits, in pixels of the photo. */
export function describeFrame(frame: CropRect, photo: Size): string {
  return (
    `Crop ${frame.width} × ${frame.height} pixels of ${photo.width} × ${photo.height}, ` +
    `${frame.x} from the left and ${frame.y} from the top`
  );
}
