#!/usr/bin/python3
"""Draws Kavro Radio's icons and writes them beside this script.

  tray-frame-0.png .. tray-frame-2.png   16 x 16 tray animation frames, 16 colours
  tray-frame-<n>-{22,24,32}.png          the same frames drawn for larger panels
  kavro-radio-32.png                     the program icon, 32 x 32, 16 colours
  kavro-radio-{16,48,64,128}.png         the program icon for desktop menus
  kavro-radio.svg                        the program icon, scalable

The picture is a loudspeaker with no, one or two sound-wave arcs, teal on the
dark badge that carries the K on the strip's grip, inside a grey rim that sets it
off on light and dark panels alike. The colours are the skin's own, taken from
resources/skin/draw_skin.py. The tray frames are pixel art from the maps below, so every
pixel is placed on purpose; the program icon is the same loudspeaker as geometry,
rendered with supersampling and, at 32 pixels, sampled once a pixel onto the
palette. The larger tray frames are that geometry again, with no, one or two
arcs, rendered at their own size with a rim of one whole pixel, never a 16-pixel
frame scaled up.
Plain Python 3, no packages beyond the standard library.

  draw_icons.py           rewrite the files
  draw_icons.py --check   exit 1 when a written file differs from what it would draw
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "skin"))
sys.dont_write_bytecode = True  # no cache folder left in the source tree

from draw_skin import BADGE, BADGE_INK, SEPARATOR, TEAL  # noqa: E402  the one palette

# The few colours the icons use, all of them the skin's.
RIM = SEPARATOR
FIELD = BADGE
SPEAKER = TEAL[1]
HIGHLIGHT = BADGE_INK
WAVE = TEAL[0]
PALETTE = {".": None, "r": RIM, "f": FIELD, "t": SPEAKER, "h": HIGHLIGHT, "w": WAVE}


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


# Tray frames: "." transparent, "r" rim, "f" field, "t" speaker, "h" its
# highlight; the waves are added in "w". The rim's corners are cut so the icon
# sits softly on any panel colour.
TRAY_BASE = [
    ".rrrrrrrrrrrrrr.",
    "rffffffffffffffr",
    "rffffffffffffffr",
    "rffffffftffffffr",
    "rffffffttffffffr",
    "rffffftttffffffr",
    "rftttttttffffffr",
    "rfthtttttffffffr",
    "rfthtttttffffffr",
    "rftttttttffffffr",
    "rffffftttffffffr",
    "rffffffttffffffr",
    "rffffffftffffffr",
    "rffffffffffffffr",
    "rffffffffffffffr",
    ".rrrrrrrrrrrrrr.",
]
# Each arc as (x, y) pixels painted in the wave colour on top of the base.
WAVE_NEAR = [(9, 5), (10, 6), (10, 7), (10, 8), (10, 9), (9, 10)]
WAVE_FAR = [(11, 3), (12, 4), (13, 5), (13, 6), (13, 7), (13, 8), (13, 9), (13, 10),
            (12, 11), (11, 12)]


def tray_frame(waves):
    rows = [list(row) for row in TRAY_BASE]
    arcs = [WAVE_NEAR, WAVE_FAR][:waves]
    for arc in arcs:
        for x, y in arc:
            rows[y][x] = "w"
    return ["".join(row) for row in rows]


# ---- geometry for the program icon, the same loudspeaker in a 32-unit square ----

UNIT = 32.0
CORNER = 3.0           # radius of the border's rounded corners
BORDER = 1.0           # width of the grey border
MAGNET = (4.0, 12.0, 10.0, 20.0)                       # left, top, right, bottom
MAGNET_LIGHT = (6.0, 14.0, 8.0, 18.0)                  # its silver highlight
CONE = [(10.0, 12.0), (16.0, 6.0), (16.0, 26.0), (10.0, 20.0)]
WAVE_CENTRE = (16.0, 16.0)
WAVES = [(3.5, 6.0), (8.0, 10.5)]                      # inner and outer radius of each arc
WAVE_HALF_ANGLE = math.radians(50)


def outside_rounded(px, py):
    # Signed distance to the rounded square that fills the unit: negative inside.
    half = UNIT / 2
    qx = abs(px - half) - (half - CORNER)
    qy = abs(py - half) - (half - CORNER)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - CORNER


def inside_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_box(px, py, box):
    left, top, right, bottom = box
    return left <= px < right and top <= py < bottom


def on_wave(px, py, waves=len(WAVES)):
    dx = px - WAVE_CENTRE[0]
    dy = py - WAVE_CENTRE[1]
    if dx <= 0 or abs(math.atan2(dy, dx)) > WAVE_HALF_ANGLE:
        return False
    r = math.hypot(dx, dy)
    return any(inner <= r <= outer for inner, outer in WAVES[:waves])


def colour_at(px, py, waves=len(WAVES), border=BORDER):
    edge = outside_rounded(px, py)
    if edge > 0:
        return None
    if edge > -border:
        return RIM
    if inside_box(px, py, MAGNET_LIGHT):
        return HIGHLIGHT
    if inside_box(px, py, MAGNET) or inside_polygon(px, py, CONE):
        return SPEAKER
    if on_wave(px, py, waves):
        return WAVE
    return FIELD


def render(size, samples=4, waves=len(WAVES), whole_pixel_rim=False):
    # Supersampled: each pixel is the mean of samples x samples points; its alpha
    # is the share of points inside the icon.
    scale = UNIT / size
    border = scale if whole_pixel_rim else BORDER
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = inside = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) * scale,
                                  (y + (sy + 0.5) / samples) * scale, waves, border)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        inside += 1
            if inside == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / inside), round(g / inside), round(b / inside),
                            round(255 * inside / (samples * samples))))
        pixels.append(row)
    return pixels


def quantised(pixels):
    # Maps a rendering onto the 16-colour palette: half-covered pixels are kept,
    # the rest are transparent; each colour goes to its nearest palette entry.
    rows = []
    for row in pixels:
        line = ""
        for r, g, b, a in row:
            if a < 128:
                line += "."
                continue
            line += min((key for key, c in PALETTE.items() if c is not None),
                        key=lambda key: sum((p - q) ** 2 for p, q in zip(PALETTE[key], (r, g, b))))
        rows.append(line)
    return rows


def svg():
    def f(v):
        return "%g" % round(v, 3)

    def box(rect, fill):
        left, top, right, bottom = rect
        return '  <rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>' % (
            f(left), f(top), f(right - left), f(bottom - top), fill)

    cx, cy = WAVE_CENTRE
    a = WAVE_HALF_ANGLE
    arcs = []
    for inner, outer in WAVES:
        p1 = (cx + outer * math.cos(a), cy - outer * math.sin(a))
        p2 = (cx + outer * math.cos(a), cy + outer * math.sin(a))
        p3 = (cx + inner * math.cos(a), cy + inner * math.sin(a))
        p4 = (cx + inner * math.cos(a), cy - inner * math.sin(a))
        arcs.append(
            '  <path d="M%s,%s A%s,%s 0 0 1 %s,%s L%s,%s A%s,%s 0 0 0 %s,%s Z" fill="%s"/>'
            % (f(p1[0]), f(p1[1]), f(outer), f(outer), f(p2[0]), f(p2[1]),
               f(p3[0]), f(p3[1]), f(inner), f(inner), f(p4[0]), f(p4[1]), hex_colour(WAVE)))
    half = BORDER / 2
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">',
        '  <title>Kavro Radio</title>',
        '  <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" stroke="%s" '
        'stroke-width="%s"/>' % (f(half), f(half), f(UNIT - BORDER), f(UNIT - BORDER),
                                 f(CORNER - half), hex_colour(FIELD), hex_colour(RIM),
                                 f(BORDER)),
        box(MAGNET, hex_colour(SPEAKER)),
        box(MAGNET_LIGHT, hex_colour(HIGHLIGHT)),
        '  <polygon points="%s" fill="%s"/>' % (" ".join(
            "%s,%s" % (f(x), f(y)) for x, y in CONE), hex_colour(SPEAKER)),
    ] + arcs + ["</svg>", ""])


# ---- PNG writing ----

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_indexed(rows):
    # Palette PNG with a tRNS entry for the transparent index: a true 16-colour icon.
    colours = []
    for row in rows:
        for ch in row:
            if ch not in colours:
                colours.append(ch)
    colours.sort(key=lambda ch: ch != ".")  # transparent first, so tRNS is one byte
    height = len(rows)
    width = len(rows[0])
    raw = b"".join(b"\x00" + bytes(colours.index(ch) for ch in row) for row in rows)
    plte = b"".join(bytes(PALETTE[ch] or (0, 0, 0)) for ch in colours)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    out += chunk(b"PLTE", plte)
    if "." in colours:
        out += chunk(b"tRNS", b"\x00")
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    out += chunk(b"IEND", b"")
    return out


def png_rgba(pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    out += chunk(b"IEND", b"")
    return out


def artwork():
    files = {}
    for waves in range(3):
        files["tray-frame-%d.png" % waves] = png_indexed(tray_frame(waves))
        for size in (22, 24, 32):
            files["tray-frame-%d-%d.png" % (waves, size)] = png_rgba(
                render(size, waves=waves, whole_pixel_rim=True))
    files["kavro-radio-16.png"] = png_indexed(tray_frame(2))
    # One sample a pixel: blends of teal and the dark field would map onto the rim's grey.
    files["kavro-radio-32.png"] = png_indexed(quantised(render(32, samples=1)))
    for size in (48, 64, 128):
        files["kavro-radio-%d.png" % size] = png_rgba(render(size))
    files["kavro-radio.svg"] = svg().encode("utf-8")
    return files


def main(argv):
    check = "--check" in argv[1:]
    stale = []
    for name, data in sorted(artwork().items()):
        path = os.path.join(HERE, name)
        if check:
            try:
                with open(path, "rb") as existing:
                    if existing.read() != data:
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        else:
            with open(path, "wb") as out:
                out.write(data)
    if stale:
        print("out of date, run %s: %s" % (os.path.basename(argv[0]), " ".join(stale)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
