import { describe, expect, it } from 'vitest';
import {
  cellAspect,
  conformFrame,
  describeFrame,
  frameAfterKey,
  framePercent,
  largestFrame,
  moveFrame,
  resizeFromCorner,
  scaleFrame,
  toPhotoDelta,
  toPhotoPoint,
  wheelFactor,
  type CropRect,
  type Size,
} from './crop';

const PASSPORT = 3.5 / 4.5;
// A camera photo in landscape, the case that printed a strip with white above and below.
const LANDSCAPE: Size = { width: 3000, height: 2000 };
const PORTRAIT: Size = { width: 2000, height: 3000 };

const inside = (f: CropRect, p: Size) =>
  f.x >= 0 && f.y >= 0 && f.x + f.width <= p.width && f.y + f.height <= p.height && f.width >= 1 && f.height >= 1;
const whole = (f: CropRect) => [f.x, f.y, f.width, f.height].every(Number.isInteger);
/** The frame's shape is the cell's to within the rounding of one pixel. */
const shapeOf = (f: CropRect, aspect: number) => Math.abs(f.width - f.height * aspect) <= 0.5 + aspect / 2;

describe('the first frame', () => {
  it.each([
    [
      'landscape photo, passport cell: full height, centred across',
      LANDSCAPE,
      PASSPORT,
      { x: 722, y: 0, width: 1556, height: 2000 },
    ],
    [
      'portrait photo, passport cell: full width, centred down',
      PORTRAIT,
      PASSPORT,
      { x: 0, y: 215, width: 2000, height: 2571 },
    ],
    ['square cell on a portrait photo', PORTRAIT, 1, { x: 0, y: 500, width: 2000, height: 2000 }],
    [
      "a cell of the photo's own shape takes all of it",
      { width: 350, height: 450 },
      PASSPORT,
      { x: 0, y: 0, width: 350, height: 450 },
    ],
  ])('%s', (_name, photo, aspect, expected) => {
    const f = largestFrame(photo, aspect);
    expect(f).toEqual(expected);
    expect(inside(f, photo)).toBe(true);
  });

  it.each([
    [3.5, 4.5, 3.5 / 4.5],
    [5, 5, 1],
    [null, 4.5, null],
    [3.5, null, null],
    [0, 4.5, null],
    [3.5, -1, null],
  ])('cell %s × %s has the shape %s', (w, l, aspect) => {
    expect(cellAspect(w, l)).toBe(aspect);
  });
});

describe('moving, resizing and keeping inside the photo', () => {
  const start: CropRect = { x: 722, y: 0, width: 1556, height: 2000 };
  const small: CropRect = { x: 1000, y: 500, width: 700, height: 900 };

  it('moves by whole pixels and stops at every edge', () => {
    expect(moveFrame(small, 10.4, -20.6, LANDSCAPE)).toEqual({ ...small, x: 1010, y: 479 });
    expect(moveFrame(small, -5000, -5000, LANDSCAPE)).toEqual({ ...small, x: 0, y: 0 });
    expect(moveFrame(small, 5000, 5000, LANDSCAPE)).toEqual({ ...small, x: 2300, y: 1100 });
    // The full-height frame can only slide sideways.
    expect(moveFrame(start, 100, 100, LANDSCAPE)).toEqual({ ...start, x: 822, y: 0 });
  });

  it('resizes about the centre, pushed back inside near an edge, between the smallest and the largest frame', () => {
    const larger = scaleFrame(small, 1.5, LANDSCAPE, PASSPORT);
    expect(larger).toEqual({ x: 825, y: 275, width: 1050, height: 1350 });
    // At the top edge, growing pushes the frame down rather than out.
    const atTop = scaleFrame({ ...small, y: 0 }, 1.5, LANDSCAPE, PASSPORT);
    expect(atTop.y).toBe(0);
    expect(atTop.height).toBe(1350);
    expect(scaleFrame(small, 100, LANDSCAPE, PASSPORT)).toEqual({ ...largestFrame(LANDSCAPE, PASSPORT), x: 572 });
    // The smallest frame is a twentieth of the largest (100 of 2000 pixels high).
    expect(scaleFrame(small, 0.001, LANDSCAPE, PASSPORT).height).toBe(100);
  });

  it('a small frame on a small photo still grows and shrinks by a pixel per step', () => {
    const photo = { width: 40, height: 40 };
    const f: CropRect = { x: 10, y: 10, width: 16, height: 16 };
    expect(scaleFrame(f, 1.01, photo, 1).height).toBe(17);
    expect(scaleFrame({ ...f, width: 20, height: 20 }, 0.99, photo, 1).height).toBe(19);
  });

  it('a corner drag keeps the opposite corner and the shape, and stops at the photo', () => {
    // South-east corner dragged out: the north-west corner stays at (1000, 500).
    const se = resizeFromCorner(small, 'se', { x: 1900, y: 1800 }, LANDSCAPE, PASSPORT);
    expect([se.x, se.y]).toEqual([1000, 500]);
    expect(se.height).toBe(1300);
    // Far beyond the photo: as large as the room below and to the right allows (1500 down).
    const far = resizeFromCorner(small, 'se', { x: 9000, y: 9000 }, LANDSCAPE, PASSPORT);
    expect(far).toEqual({ x: 1000, y: 500, width: 1167, height: 1500 });
    // North-west corner: the south-east corner (1700, 1400) stays.
    const nw = resizeFromCorner(small, 'nw', { x: 1500, y: 1100 }, LANDSCAPE, PASSPORT);
    expect([nw.x + nw.width, nw.y + nw.height]).toEqual([1700, 1400]);
    expect(nw.height).toBe(300);
    // Dragged past the opposite corner: the smallest frame, not a flipped one.
    const flipped = resizeFromCorner(small, 'ne', { x: 0, y: 2000 }, LANDSCAPE, PASSPORT);
    expect([flipped.x, flipped.y + flipped.height, flipped.height]).toEqual([1000, 1400, 100]);
  });

  it("every operation from many starting frames gives a whole-pixel frame of the cell's shape inside the photo", () => {
    const photos: Size[] = [LANDSCAPE, PORTRAIT, { width: 351, height: 449 }, { width: 17, height: 5000 }];
    const aspects = [PASSPORT, 1, 5 / 7, 33 / 48, 2];
    for (const photo of photos) {
      for (const aspect of aspects) {
        let f = largestFrame(photo, aspect);
        const steps: ((f: CropRect) => CropRect)[] = [
          (f) => scaleFrame(f, 0.5, photo, aspect),
          (f) => moveFrame(f, photo.width, -photo.height / 3, photo),
          (f) => resizeFromCorner(f, 'sw', { x: -50, y: photo.height * 2 }, photo, aspect),
          (f) => scaleFrame(f, 1 / 1.05, photo, aspect),
          (f) => resizeFromCorner(f, 'ne', { x: photo.width / 2, y: photo.height / 2 }, photo, aspect),
          (f) => conformFrame(f, photo, 1 / aspect),
          (f) => conformFrame(f, photo, aspect),
        ];
        for (const step of steps) {
          f = step(f);
          expect(inside(f, photo), `${JSON.stringify({ photo, aspect, f })}`).toBe(true);
          expect(whole(f)).toBe(true);
        }
        expect(shapeOf(f, aspect), JSON.stringify({ photo, aspect, f })).toBe(true);
        // A frame already of the shape stays exactly as it is.
        expect(conformFrame(f, photo, aspect)).toEqual(f);
      }
    }
  });
});

describe('another cell shape', () => {
  it('keeps the centre and the height where the photo allows', () => {
    const f: CropRect = { x: 1000, y: 500, width: 700, height: 900 };
    expect(conformFrame(f, LANDSCAPE, 1)).toEqual({ x: 900, y: 500, width: 900, height: 900 });
  });

  it.each([
    ['none yet', undefined],
    ['not whole pixels', { x: 0.5, y: 0, width: 10, height: 10 }],
    ['an empty rectangle', { x: 0, y: 0, width: 0, height: 10 }],
  ])('%s: the largest centred frame', (_name, f) => {
    expect(conformFrame(f as CropRect | undefined, LANDSCAPE, PASSPORT)).toEqual(largestFrame(LANDSCAPE, PASSPORT));
  });
});

describe('keys and the wheel', () => {
  const f: CropRect = { x: 1000, y: 500, width: 700, height: 900 };

  it.each([
    // A step is a hundredth of the shorter side (20 pixels), ten with Shift.
    ['ArrowLeft', false, { ...f, x: 980 }],
    ['ArrowRight', true, { ...f, x: 1200 }],
    ['ArrowUp', false, { ...f, y: 480 }],
    ['ArrowDown', true, { ...f, y: 700 }],
    ['+', false, { x: 983, y: 478, width: 735, height: 945 }],
    ['=', false, { x: 983, y: 478, width: 735, height: 945 }],
    ['-', false, { x: 1017, y: 522, width: 667, height: 857 }],
  ])('%s (Shift %s)', (key, shift, expected) => {
    expect(frameAfterKey(key, shift, f, LANDSCAPE, PASSPORT)).toEqual(expected);
  });

  it('other keys leave the frame to the page', () => {
    expect(frameAfterKey('Tab', false, f, LANDSCAPE, PASSPORT)).toBeNull();
    expect(frameAfterKey('Enter', false, f, LANDSCAPE, PASSPORT)).toBeNull();
  });

  it('the wheel turned away, or the fingers spread, makes the frame larger; within limits', () => {
    expect(wheelFactor(-100)).toBeCloseTo(1.05 ** 2, 9);
    expect(wheelFactor(100)).toBeCloseTo(1.05 ** -2, 9);
    expect(wheelFactor(-3, 1)).toBeCloseTo(wheelFactor(-99), 9);
    expect(wheelFactor(-5000)).toBe(1.25);
    expect(wheelFactor(5000)).toBe(0.8);
    expect(wheelFactor(0)).toBe(1);
  });
});

describe('screen and photo', () => {
  // The photo shown 300 × 200 at (50, 80): ten photo pixels per screen pixel.
  const box = { left: 50, top: 80, width: 300, height: 200 };

  it('maps points and movements, and the frame back to percent', () => {
    expect(toPhotoPoint(50, 80, box, LANDSCAPE)).toEqual({ x: 0, y: 0 });
    expect(toPhotoPoint(200, 180, box, LANDSCAPE)).toEqual({ x: 1500, y: 1000 });
    expect(toPhotoDelta(3, -2, box, LANDSCAPE)).toEqual({ x: 30, y: -20 });
    expect(toPhotoDelta(3, 2, { ...box, width: 0 }, LANDSCAPE)).toEqual({ x: 0, y: 0 });
    expect(framePercent({ x: 750, y: 500, width: 1500, height: 1000 }, LANDSCAPE)).toEqual({
      left: 25,
      top: 25,
      width: 50,
      height: 50,
    });
  });

  it('announces the size and the place in pixels of the photo', () => {
    expect(describeFrame({ x: 722, y: 0, width: 1556, height: 2000 }, LANDSCAPE)).toBe(
      'Crop 1556 × 2000 pixels of 3000 × 2000, 722 from the left and 0 from the top',
    );
  });
});
