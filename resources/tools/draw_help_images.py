#!/usr/bin/env python3
"""Draws the help window's pictures (sample field and the three button glyphs) as
24-bit PNG files in resources/images/: each at its own size, pixel by pixel, and at twice
and three times that (name@2x.png, name@3x.png) for screens of 200 and 300 %, from the
shapes the small ones show, so that they are sharp there. Run it again after changing a
drawing; the output is byte-for-byte the same on every run."""

import os
import struct
import zlib

RED = (0xFF, 0x00, 0x00)
GREEN = (0x00, 0x80, 0x00)
BLUE = (0x00, 0x00, 0xFF)
SILVER = (0xC0, 0xC0, 0xC0)
WHITE = (0xFF, 0xFF, 0xFF)
BLACK = (0x00, 0x00, 0x00)

# Numerals 14 pixels tall with 2-pixel strokes ('#' is ink).
DIGITS = {
    "1": [
        "....##",
        "...###",
        "..####",
        ".##.##",
        "##..##",
        "....##",
        "....##",
        "....##",
        "....##",
        "....##",
        "....##",
        "....##",
        "....##",
        "....##",
    ],
    "2": [
        "..#####..",
        ".##...##.",
        "##.....##",
        ".......##",
        ".......##",
        "......##.",
        ".....##..",
        "....##...",
        "...##....",
        "..##.....",
        ".##......",
        "##.......",
        "#########",
        "#########",
    ],
    "3": [
        ".#######.",
        "##.....##",
        ".......##",
        ".......##",
        ".......##",
        "......##.",
        "...####..",
        "...####..",
        "......##.",
        ".......##",
        ".......##",
        ".......##",
        "##.....##",
        ".#######.",
    ],
}


# The numerals' strokes, 2 units wide, as lines through their middle (in the units of the
# pixel numerals above), for the larger pictures.
STROKES = {
    "1": [[(5, 1), (5, 13)], [(5, 1), (1, 4.6)]],
    "2": [
        [(1, 2.6), (2, 1.5), (3.2, 1), (5.8, 1), (7, 1.5), (8, 2.6), (8, 4.6), (1, 11.6),
         (1, 13), (8, 13)],
    ],
    "3": [
        [(1, 1.8), (2, 1), (7, 1), (8, 2), (8, 4.5), (6.8, 6), (4, 7), (6.8, 8), (8, 9.5),
         (8, 12), (7, 13), (2, 13), (1, 12.2)],
        [(4, 7), (6.5, 7)],
    ],
}


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def fill(img, x0, y0, x1, y1, colour):
    """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def digit(img, x0, y0, ch, colour):
    for dy, row in enumerate(DIGITS[ch]):
        for dx, cell in enumerate(row):
            if cell == "#":
                img[y0 + dy][x0 + dx] = colour


def near_stroke(u, v, lines, half=1.0):
    """Whether the point (u, v) lies within `half` of one of the polylines."""
    for line in lines:
        for (ax, ay), (bx, by) in zip(line, line[1:]):
            dx, dy = bx - ax, by - ay
            t = ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)
            t = min(1.0, max(0.0, t))
            ex, ey = ax + t * dx - u, ay + t * dy - v
            if ex * ex + ey * ey <= half * half:
                return True
    return False


def stroke_digit(img, x0, y0, ch, colour, scale):
    """The numeral drawn from its strokes at `scale` pixels to the unit, its box's top left
    at (x0, y0) units."""
    width = len(DIGITS[ch][0])
    for py in range(len(DIGITS[ch]) * scale):
        for px in range(width * scale):
            if near_stroke((px + 0.5) / scale, (py + 0.5) / scale, STROKES[ch]):
                img[y0 * scale + py][x0 * scale + px] = colour


def write_png(path, img):
    height = len(img)
    width = len(img[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def put_digit(img, x0, y0, ch, colour, scale):
    if scale == 1:
        digit(img, x0, y0, ch, colour)
    else:
        stroke_digit(img, x0, y0, ch, colour, scale)


def box(img, x0, y0, x1, y1, colour, scale):
    """Fills the units x0..x1, y0..y1 (both included) at `scale` pixels to the unit."""
    fill(img, x0 * scale, y0 * scale, (x1 + 1) * scale - 1, (y1 + 1) * scale - 1, colour)


def sample_field(scale=1):
    """A 2 x 2 field: tiles 3, 2, 1 and a white free cell at the bottom right."""
    img = canvas(101 * scale, 101 * scale, WHITE)
    for cx, cy, number in ((0, 0, "3"), (50, 0, "2"), (0, 50, "1")):
        box(img, cx + 1, cy + 1, cx + 49, cy + 49, SILVER, scale)
        put_digit(img, cx + 4, cy + 8, number, RED, scale)
    for line in (0, 50, 100):
        box(img, line, 0, line, 100, BLACK, scale)
        box(img, 0, line, 100, line, BLACK, scale)
    return img


def close_glyph(scale=1):
    """A red numeral 1 about the middle of a silver ground (the ground is transparent)."""
    img = canvas(16 * scale, 25 * scale, SILVER)
    put_digit(img, 4, 5, "1", RED, scale)
    return img


def arrow(colour, pointing_up, scale=1):
    """15 x 15: a head widening by 2 pixels a row from 1 to 15 over 8 rows, then a
    shaft 9 pixels wide over 7 rows; white ground (transparent). Larger, the head's
    sides are straight lines from its tip to the corners of the shaft's row."""
    img = canvas(15 * scale, 15 * scale, WHITE)
    if scale == 1:
        for r in range(8):
            fill(img, 7 - r, r, 7 + r, r, colour)
    else:
        for py in range(8 * scale):
            v = (py + 0.5) / scale
            for px in range(15 * scale):
                if abs((px + 0.5) / scale - 7.5) <= v + 0.5:
                    img[py][px] = colour
    box(img, 3, 8, 11, 14, colour, scale)
    return img if pointing_up else img[::-1]


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "images")
    os.makedirs(out_dir, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x"), (3, "@3x")):
        pictures = {
            "help_field": sample_field(scale),
            "help_close": close_glyph(scale),
            "help_back": arrow(GREEN, True, scale),
            "help_next": arrow(BLUE, False, scale),
        }
        for name, img in pictures.items():
            write_png(os.path.join(out_dir, name + suffix + ".png"), img)


if __name__ == "__main__":
    main()
