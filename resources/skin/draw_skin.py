#!/usr/bin/env python3
"""Draws the strip's skin and the volume slider's two pictures as PNG files.

    draw_skin.py [OUTDIR]     writes the six pictures (default: next to this file)
    draw_skin.py --check      redraws them in memory and compares them pixel by
                              pixel with the files next to this file; exit 1 on
                              any difference

The pictures are pixel art, so every shape is authored as a 1x pixel mask. The
@2x pictures are drawn from the same masks: flat areas cover whole 2 x 2 blocks,
and the masks of slanted shapes and lettering go through Scale2x, which smooths
their diagonals without inventing colours, so both sizes stay crisp.

Standard library only: the PNG files are written (and read back) with zlib.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SKIN_SIZE = (264, 20)
BACK_SIZE = (71, 15)
THUMB_SIZE = (13, 12)

# Where the slider sits in the strip and what of it shows: its panel is 64 x 12
# at (108, 3) and the slider lies at (-6, -1) inside it.
SLIDER_ORIGIN = (102, 2)
PANEL = (108, 3, 172, 15)  # left, top, right, bottom; right and bottom outside
TRAVEL_END = 63  # the thumb centre's column at the maximum value

# ---------------------------------------------------------------- palette
# The one palette of the program's look: the strip, the slider, the icons
# (resources/icons/draw_icons.py takes it from here) and the station picker, whose
# painted body repeats these values in src/desktop/skin_palette.h.

BLACK = (0, 0, 0)  # also the thumb's transparent colour
FRAME = (0x1F, 0x23, 0x28)
SEPARATOR = (0x7E, 0x87, 0x91)
INK = (0x26, 0x2C, 0x33)  # button symbols and the word Vol
EMBOSS = (0xFA, 0xFB, 0xFC)  # the light edge under engraved shapes
GROOVE_EDGE = (0x27, 0x2E, 0x35)
TEAL = [(0x8A, 0xEB, 0xE0), (0x35, 0xBE, 0xB2), (0x1C, 0x8E, 0x8A)]
DISPLAY_EDGE = BLACK  # the status display's border
DISPLAY_FILL = [(0xB4, 0xE4, 0xE6)] + [(0xD2, 0xF6, 0xF6)] * 3 + [(0xDA, 0xF9, 0xF8)] * 9
LABEL_BOX = BLACK
LABEL_INK = (0xE6, 0xEB, 0xF0)
BADGE = (0x2A, 0x31, 0x39)
BADGE_INK = (0x9F, 0xE3, 0xDB)


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


FACE_HIGHLIGHT = (0xF8, 0xF9, 0xFA)
FACE_TOP = (0xE7, 0xEA, 0xEE)
FACE_BOTTOM = (0xB6, 0xBE, 0xC6)
FACE_SHADOW = (0x98, 0xA1, 0xAA)


def body(y):
    """The brushed-metal face, rows 1 to 18: a highlight, a gradient, a shadow."""
    if y <= 1:
        return FACE_HIGHLIGHT
    if y >= 18:
        return FACE_SHADOW
    return lerp(FACE_TOP, FACE_BOTTOM, (y - 2) / 15)


def key(y):
    """A raised button face: a touch lighter than the panel around it."""
    return lerp(body(y), (0xFF, 0xFF, 0xFF), 0.25) if 1 < y < 18 else body(y)


# ---------------------------------------------------------------- masks
# '#' sets a pixel. Each mask is drawn at its top-left corner.

STOP = ["#######"] * 7
EJECT_BAR = ["#########"] * 2
GRIP_DOT = ["#"]
# The window marks fill their 11 x 6 boxes but for a margin: a bold cross and a
# bar of the same width, so both read at a glance.
CLOSE_MARK = [
    "##..##",
    ".####.",
    ".####.",
    "##..##",
]
CLOSE_MARK_2X = [
    "##........##",
    ".###....###.",
    "..###..###..",
    "...######...",
    "...######...",
    "..###..###..",
    ".###....###.",
    "##........##",
]
MINIMISE_MARK = ["######"] * 2

# A small pixel font for the lettering: cap height 7.
FONT = {
    "V": [
        "#...#",
        "#...#",
        "#...#",
        ".#.#.",
        ".#.#.",
        ".#.#.",
        "..#..",
    ],
    "o": [
        ".....",
        ".....",
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        ".###.",
    ],
    "l": [
        "##",
        ".#",
        ".#",
        ".#",
        ".#",
        ".#",
        ".##",
    ],
    "K": [
        "#..#",
        "#.#.",
        "##..",
        "#.#.",
        "#..#",
    ],
}


def text_mask(text):
    glyphs = [FONT[c] for c in text]
    height = max(len(g) for g in glyphs)
    rows = []
    for y in range(height):
        row = ""
        for i, g in enumerate(glyphs):
            width = max(len(r) for r in g)
            line = g[y] if y < len(g) else ""
            row += line.ljust(width, ".")
            if i + 1 < len(glyphs):
                row += "."
        rows.append(row)
    return rows


def mask_bits(mask):
    width = max(len(r) for r in mask)
    return [[c == "#" for c in r.ljust(width, ".")] for r in mask]


def scale2x(bits):
    """Scale2x (AdvMAME2x) of a 1-bit mask: doubles it and rounds its diagonals."""
    h, w = len(bits), len(bits[0])

    def at(x, y):
        return bits[y][x] if 0 <= x < w and 0 <= y < h else False

    out = [[False] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p = bits[y][x]
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            e = [p, p, p, p]
            if c == a and c != d and a != b:
                e[0] = a
            if a == b and a != c and b != d:
                e[1] = b
            if d == c and d != b and c != a:
                e[2] = c
            if b == d and b != a and d != c:
                e[3] = d
            out[2 * y][2 * x], out[2 * y][2 * x + 1] = e[0], e[1]
            out[2 * y + 1][2 * x], out[2 * y + 1][2 * x + 1] = e[2], e[3]
    return out


# ---------------------------------------------------------------- canvas


class Canvas:
    """An RGB picture addressed in 1x pixels, stored at `scale` device pixels each."""

    def __init__(self, width, height, scale, fill=BLACK):
        self.width, self.height, self.scale = width, height, scale
        self.px = [[fill] * (width * scale) for _ in range(height * scale)]

    def fill(self, x0, y0, x1, y1, colour):
        """Fills columns x0..x1-1 and rows y0..y1-1; colour may be a function of the row."""
        s = self.scale
        for y in range(max(y0, 0), min(y1, self.height)):
            c = colour(y) if callable(colour) else colour
            for dy in range(s):
                row = self.px[y * s + dy]
                for dx in range(max(x0, 0) * s, min(x1, self.width) * s):
                    row[dx] = c

    def put(self, x, y, colour):
        self.fill(x, y, x + 1, y + 1, colour)

    def mask(self, mask, x, y, colour, smooth=False, mask2x=None):
        """Sets the mask's pixels at (x, y). At 2x a mask of its own is used where
        one is given, else smooth masks go through Scale2x."""
        s = self.scale
        bits = mask_bits(mask)
        if s == 2 and mask2x:
            bits = mask_bits(mask2x)
            step = 1
        elif s == 2 and smooth:
            bits = scale2x(bits)
            step = 1
        else:
            step = s
        for my, row in enumerate(bits):
            for mx, on in enumerate(row):
                if not on:
                    continue
                # Device coordinates of this mask cell, and the 1x row it lies on.
                dx0, dy0 = x * s + mx * step, y * s + my * step
                c = colour(dy0 // s) if callable(colour) else colour
                for dy in range(dy0, dy0 + step):
                    for dx in range(dx0, dx0 + step):
                        if 0 <= dx < self.width * s and 0 <= dy < self.height * s:
                            self.px[dy][dx] = c

    def polygon(self, points, colour):
        """Fills a polygon given in 1x coordinates (corners on pixel edges), taking
        every device pixel whose centre lies inside: at 2x the edges get finer."""
        s = self.scale
        n = len(points)
        for dy in range(self.height * s):
            yc = (dy + 0.5) / s
            crossings = []
            for i in range(n):
                (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    crossings.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            crossings.sort()
            for xa, xb in zip(crossings[0::2], crossings[1::2]):
                for dx in range(self.width * s):
                    if xa <= (dx + 0.5) / s < xb:
                        self.px[dy][dx] = colour

    def engraved_polygon(self, points, colour=INK):
        self.polygon([(x, y + 1) for x, y in points], EMBOSS)
        self.polygon(points, colour)

    def engraved(self, mask, x, y, colour=INK, smooth=False):
        """A shape pressed into the metal: a light edge one pixel below it."""
        self.mask(mask, x, y + 1, EMBOSS, smooth)
        self.mask(mask, x, y, colour, smooth)

    def blit(self, src, x, y, clip=None, key=None):
        """Copies src with its top-left at (x, y), within clip (l, t, r, b), in 1x
        pixels; pixels of the key colour are skipped."""
        s = self.scale
        assert src.scale == s
        left, top, right, bottom = clip if clip else (0, 0, self.width, self.height)
        for sy in range(src.height * s):
            ty = y * s + sy
            if not (top * s <= ty < bottom * s):
                continue
            for sx in range(src.width * s):
                tx = x * s + sx
                if not (left * s <= tx < right * s):
                    continue
                c = src.px[sy][sx]
                if key is not None and c == key:
                    continue
                self.px[ty][tx] = c


# ---------------------------------------------------------------- pictures


def draw_back(scale):
    """The slider's back, 71 x 15: the panel's metal with a teal groove, rounded
    at both ends. Row r of it lies on row r + 2 of the strip, so the metal rows
    match the strip's own. Only columns 6 to 69 and rows 1 to 12 are ever seen."""
    w, h = BACK_SIZE
    c = Canvas(w, h, scale)
    oy = SLIDER_ORIGIN[1]
    c.fill(0, 0, w, h, lambda y: body(y + oy))
    # The groove: strip columns 108 to 171, rows 6 to 10; a light lip under it.
    # It starts at the panel's first column, so that nothing of it lies outside
    # the panel where the thumb at its minimum could not cover it.
    left, right = PANEL[0] - SLIDER_ORIGIN[0], 171 - SLIDER_ORIGIN[0]
    top = 6 - oy
    c.fill(left, top, right + 1, top + 5, GROOVE_EDGE)
    for i, colour in enumerate(TEAL):
        c.fill(left + 1, top + 1 + i, right, top + 2 + i, colour)
    for x in (left, right):
        for y in (top, top + 4):
            c.put(x, y, body(y + oy))
    c.fill(left + 1, top + 5, right, top + 6, EMBOSS)
    return c


def draw_thumb(scale):
    """The slider's thumb, 13 x 12: an 11 x 11 metal knob at columns 1 to 11,
    centred on the thumb's position (column 6). Everything else is black, the
    colour the slider leaves out: the left and right columns, the bottom row and
    the knob's four corners, which rounds it. The free left column keeps the knob
    whole at the minimum, where that column lies just outside the slider's panel."""
    w, h = THUMB_SIZE
    c = Canvas(w, h, scale, fill=BLACK)
    kl, kr, kh = 1, w - 1, h - 1  # knob columns kl..kr-1, rows 0..kh-1
    c.fill(kl, 0, kr, kh, GROOVE_EDGE)
    c.fill(kl + 1, 1, kr - 1, kh - 1, lambda y: lerp((0xFF, 0xFF, 0xFF), (0xB9, 0xC1, 0xC9), (y - 1) / 8))
    c.fill(kl + 1, 1, kr - 1, 2, (0xFF, 0xFF, 0xFF))
    c.fill(kl + 1, kh - 2, kr - 1, kh - 1, (0x9C, 0xA5, 0xAE))
    c.fill(kr - 2, 2, kr - 1, kh - 1, (0xA8, 0xB0, 0xB9))
    # Two ridges to hold on to, on either side of the centre column.
    for x in (4, 7):
        c.fill(x, 3, x + 1, kh - 3, (0x6D, 0x77, 0x82))
        c.fill(x + 1, 3, x + 2, kh - 3, (0xFF, 0xFF, 0xFF))
    for x, y in ((kl, 0), (kr - 1, 0), (kl, kh - 1), (kr - 1, kh - 1)):
        c.put(x, y, BLACK)
    return c


def draw_skin(scale):
    w, h = SKIN_SIZE
    c = Canvas(w, h, scale)

    # Metal face and dark outer frame.
    c.fill(1, 1, w - 1, h - 1, body)
    c.fill(0, 0, w, 1, FRAME)
    c.fill(0, h - 1, w, h, FRAME)
    c.fill(0, 0, 1, h, FRAME)
    c.fill(w - 1, 0, w, h, FRAME)

    # Grip, columns 1 to 9: a dark badge with the K, then knurling below it.
    c.fill(2, 2, 9, 9, BADGE)
    for x, y in ((2, 2), (8, 2), (2, 8), (8, 8)):
        c.put(x, y, body(y))
    c.fill(3, 9, 8, 10, EMBOSS)
    c.mask(FONT["K"], 4, 3, BADGE_INK, smooth=True)
    for y in range(11, 18, 2):
        for x in (3, 5, 7):
            c.put(x, y, (0x7A, 0x83, 0x8D))
            c.put(x + 1, y + 1, EMBOSS)

    # Buttons: raised keys, light on the left, shaded on the right.
    for left, right in ((11, 32), (34, 55), (62, 82)):
        c.fill(left, 2, right + 1, 18, key)
        c.fill(left, 2, left + 1, 18, (0xFC, 0xFD, 0xFD))
        c.fill(right, 2, right + 1, 18, (0xA9, 0xB1, 0xBA))
    c.engraved_polygon([(20, 4), (20, 15), (26, 9.5)])
    c.engraved(STOP, 41, 6)
    c.engraved_polygon([(68, 10), (72.5, 5), (77, 10)])
    c.engraved(EJECT_BAR, 68, 11)

    # The word Vol, centred on columns 84 to 106.
    vol = text_mask("Vol")
    c.engraved(vol, 84 + (23 - len(vol[0])) // 2, 6, smooth=True)

    # The volume track as the slider shows it at the maximum, so that the strip
    # looks whole before the slider paints over it.
    back, thumb = draw_back(scale), draw_thumb(scale)
    ox, oy = SLIDER_ORIGIN
    for ty in (0, BACK_SIZE[1]):
        for tx in (0, BACK_SIZE[0]):
            c.blit(back, ox + tx, oy + ty, clip=PANEL)
    c.blit(thumb, ox + TRAVEL_END - 6, oy + 1, clip=PANEL, key=BLACK)

    # Status display, columns 175 to 244: a black-edged light cyan window.
    c.fill(175, 2, 245, 17, DISPLAY_EDGE)
    c.fill(176, 3, 244, 16, lambda y: DISPLAY_FILL[y - 3])
    for x, y in ((175, 2), (244, 2), (175, 16), (244, 16)):
        c.put(x, y, body(y))
    c.fill(176, 17, 244, 18, EMBOSS)

    # Close above minimise: light marks on black boxes at columns 250 to 260.
    c.fill(250, 3, 261, 9, LABEL_BOX)
    c.fill(250, 10, 261, 16, LABEL_BOX)
    c.mask(CLOSE_MARK, 252, 4, LABEL_INK, mask2x=CLOSE_MARK_2X)
    c.mask(MINIMISE_MARK, 252, 12, LABEL_INK)

    # The six separators go last so that nothing paints over them.
    for x in (10, 33, 56, 61, 83, 247):
        c.fill(x, 1, x + 1, h - 1, SEPARATOR)
    return c


PICTURES = {
    "skin": draw_skin,
    "volume_back": draw_back,
    "volume_thumb": draw_thumb,
}


def file_name(name, scale):
    return name + ("@%dx" % scale if scale != 1 else "") + ".png"


# ---------------------------------------------------------------- PNG


def png_bytes(canvas):
    width, height = canvas.width * canvas.scale, canvas.height * canvas.scale
    raw = bytearray()
    for row in canvas.px:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(kind, data):
        body_ = kind + data
        return struct.pack(">I", len(data)) + body_ + struct.pack(">I", zlib.crc32(body_))

    # 8-bit RGB with no colour-space chunks: the pixel values are the colours.
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def read_png(path):
    """Reads an 8-bit RGB or RGBA PNG into rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        payload = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", payload)
        elif kind == b"IDAT":
            idat += payload
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB or RGBA without interlacing is read")
    bpp = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * bpp : x * bpp + 3]) for x in range(width)])
        prev = line
    return rows


# ---------------------------------------------------------------- main


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    outdir = args[0] if args else HERE
    failures = 0
    for name, draw in PICTURES.items():
        for scale in (1, 2):
            canvas = draw(scale)
            path = os.path.join(outdir, file_name(name, scale))
            if check:
                try:
                    same = read_png(path) == canvas.px
                except (OSError, ValueError) as error:
                    print("%s: %s" % (path, error), file=sys.stderr)
                    same = False
                if not same:
                    print("%s differs from what draw_skin.py draws" % path, file=sys.stderr)
                    failures += 1
            else:
                with open(path, "wb") as f:
                    f.write(png_bytes(canvas))
    if check and failures:
        print("run resources/skin/draw_skin.py to redraw the pictures", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
