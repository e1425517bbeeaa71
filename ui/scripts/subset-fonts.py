#!/usr/bin/python3
"""Makes the page's fonts: ui/fonts/Roboto-*.ttf (the whole faces, not shipped)
cut down to the characters below, written to ui/static/fonts/ under the same
names, still TrueType.

    /usr/bin/python3 ui/scripts/subset-fonts.py      (Debian: python3-fonttools)

The whole faces hold 3,359 glyphs (Greek, Cyrillic, Vietnamese, ...), 300 KB
each, and the window reads all three at every start. The page's own text and
Latin-script names need a few hundred; a character outside the set (a photo
named in Cyrillic, say) is drawn in the system's sans-serif instead.

The output is committed, so a build needs no font tools; running this again
with the same fonttools gives the same bytes (no time stamps are rewritten).
Characters the page's sources use are added by scanning them, and a unit test
(src/fonts.test.ts) fails when the sources use one the fonts lack.
"""
import glob
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

UI = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FACES = ["Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf"]

# Basic Latin, Latin-1 Supplement and Latin Extended-A: the page's text and
# the names of files, vendors and customers in Latin scripts.
RANGES = [(0x20, 0x7E), (0xA0, 0x17F)]
# Punctuation, signs and currency that names and amounts may carry.
EXTRA = "‐‑‒–—―‘’‚‛“”„‟†‡•…‰′″‹›⁄€₹™−∙≤≥×÷"


def page_characters():
    found = set()
    patterns = ["src/**/*.svelte", "src/**/*.ts", "index.html"]
    for pattern in patterns:
        for path in glob.glob(os.path.join(UI, pattern), recursive=True):
            if ".test." in path:
                continue
            with open(path, encoding="utf-8") as f:
                found.update(ord(c) for c in f.read() if ord(c) >= 0x20)
    return found


def main():
    wanted = {cp for lo, hi in RANGES for cp in range(lo, hi + 1)}
    wanted.update(ord(c) for c in EXTRA)
    wanted.update(page_characters())
    for face in FACES:
        font = TTFont(os.path.join(UI, "fonts", face), recalcTimestamp=False)
        options = subset.Options()
        options.layout_features = ["*"]  # kerning, ligatures, fractions: as the whole face draws them
        options.name_IDs = ["*"]
        options.name_languages = ["*"]
        options.notdef_outline = True
        options.recalc_timestamp = False
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=sorted(wanted & set(font.getBestCmap())))
        subsetter.subset(font)
        out = os.path.join(UI, "static", "fonts", face)
        font.save(out)
        print("%s: %d characters, %d bytes" % (face, len(font.getBestCmap()), os.path.getsize(out)))


if __name__ == "__main__":
    sys.exit(main())
