#!/usr/bin/env python3
"""Draws the help window's pictures (sample field and the three button glyphs) as
24-bit PNG files in resources/images/. Run it again after changing a drawing; the
output is byte-for-byte the same on every run."""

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


def sample_field():
    """A 2 x 2 field: tiles 3, 2, 1 and a white free cell at the bottom right."""
    img = canvas(101, 101, WHITE)
    for cx, cy, number in ((0, 0, "3"), (50, 0, "2"), (0, 50, "1")):
        fill(img, cx + 1, cy + 1, cx + 49, cy + 49, SILVER)
        digit(img, cx + 4, cy + 8, number, RED)
    for line in (0, 50, 100):
        fill(img, line, 0, line, 100, BLACK)
        fill(img, 0, line, 100, line, BLACK)
    return img


def close_glyph():
    """A red numeral 1 about the middle of a silver ground (the ground is transparent)."""
    img = canvas(16, 25, SILVER)
    digit(img, 4, 5, "1", RED)
    return img


def arrow(colour, pointing_up):
    """15 x 15: a head widening by 2 pixels a row from 1 to 15 over 8 rows, then a
    shaft 9 pixels wide over 7 rows; white ground (transparent)."""
    img = canvas(15, 15, WHITE)
    for r in range(8):
        fill(img, 7 - r, r, 7 + r, r, colour)
    fill(img, 3, 8, 11, 14, colour)
    return img if pointing_up else img[::-1]


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "images")
    os.makedirs(out_dir, exist_ok=True)
    pictures = {
        "help_field.png": sample_field(),
        "help_close.png": close_glyph(),
        "help_back.png": arrow(GREEN, True),
        "help_next.png": arrow(BLUE, False),
    }
    for name, img in pictures.items():
        write_png(os.path.join(out_dir, name), img)


if __name__ == "__main__":
    main()
