#!/usr/bin/env python3
"""Draws the three terrain tilesets of the level project (8-pixel cells, 16 x 16 cells each).

A sheet that already exists is left alone: the art pipeline may ship its own, and the map
generator reads whatever sizes the sheets on disk have.

    python3 scripts/map/draw_tilesets.py [--force]
"""
import os
import random
import struct
import sys
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SHEETS = os.path.join(ROOT, "assets", "spritesheets")
CELL = 8
COLS = ROWS = 16


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def shade(c, d):
    return tuple(max(0, min(255, v + d)) for v in c[:3]) + (c[3] if len(c) > 3 else 255,)


class Sheet:
    def __init__(self, seed):
        self.px = [[(0, 0, 0, 0)] * (COLS * CELL) for _ in range(ROWS * CELL)]
        self.rng = random.Random(seed)

    def cell(self, index, painter):
        ox, oy = (index % COLS) * CELL, (index // COLS) * CELL
        for y in range(CELL):
            for x in range(CELL):
                c = painter(x, y)
                if c is not None:
                    self.px[oy + y][ox + x] = c if len(c) == 4 else c + (255,)

    def noisy(self, index, base, spread, specks=None, speck_rate=0.0):
        def paint(x, y):
            if specks and self.rng.random() < speck_rate:
                return specks
            return shade(base, self.rng.randint(-spread, spread))
        self.cell(index, paint)

    def save(self, name):
        write_png(os.path.join(SHEETS, name + ".png"), COLS * CELL, ROWS * CELL, self.px)


def lands():
    s = Sheet(11)
    grass = (74, 122, 58)
    for i in range(4):  # 0-3 grass
        s.noisy(i, shade(grass, i * 4 - 6), 10, (98, 150, 70), 0.08)
    s.noisy(4, (122, 94, 62), 10)                      # 4 dirt
    s.noisy(5, (112, 86, 58), 12, (90, 70, 50), 0.1)   # 5 dirt, stony
    for frame, phase in ((6, 0), (7, 4)):              # 6-7 water, two frames
        s.cell(frame, lambda x, y, p=phase: (70, 110, 170) if (x + y + p) % 8 else (150, 190, 230))
    s.noisy(8, (128, 128, 132), 14, (96, 96, 100), 0.12)  # 8 stone path
    s.cell(9, lambda x, y: (84, 70, 54) if y < 3 else shade((60, 50, 40), -y * 3))  # 9 cliff face
    s.cell(10, lambda x, y: shade((140, 120, 84), (x - y) * 3))                     # 10 ramp
    s.noisy(11, grass, 8, (220, 200, 90), 0.1)         # 11 flowers
    s.cell(12, lambda x, y: (60, 40, 30) if (x in (0, 7) or y in (0, 7)) else (100, 70, 45))  # 12 bridge plank
    s.noisy(13, (190, 176, 120), 10)                   # 13 sand
    s.save("duskmere_lands")


def interior():
    s = Sheet(23)
    s.cell(0, lambda x, y: shade((140, 100, 62), -20 if y % 4 == 3 else s.rng.randint(-6, 6)))  # 0 boards
    s.cell(1, lambda x, y: (110, 110, 118) if (x % 4 and y % 4) else (80, 80, 86))              # 1 flagstones
    s.cell(2, lambda x, y: shade((96, 84, 76), s.rng.randint(-8, 8)))                           # 2 wall top
    s.cell(3, lambda x, y: (70, 60, 54) if (y % 4 == 0 or (x + (y // 4) * 4) % 8 == 0) else (120, 104, 92))  # 3 wall face
    s.cell(4, lambda x, y: (150, 40, 40) if 1 <= x <= 6 and 1 <= y <= 6 else (200, 170, 60))    # 4 rug
    s.cell(5, lambda x, y: (40, 30, 26) if y < 6 else (120, 80, 40))                            # 5 doorway
    s.cell(6, lambda x, y: (90, 60, 30) if y >= 4 else (170, 130, 80))                          # 6 table
    s.cell(7, lambda x, y: (240, 200, 90) if (x - 3.5) ** 2 + (y - 3.5) ** 2 < 5 else None)     # 7 candle glow
    s.save("structures_interior")


def exterior():
    s = Sheet(37)

    def canopy(dx, dy):
        def paint(x, y):
            cx, cy = x + dx * CELL - 7.5, y + dy * CELL - 7.5
            d = cx * cx + cy * cy
            if d > 60:
                return None
            return shade((40, 92, 46), s.rng.randint(-14, 14) - int(d / 6))
        return paint

    for i, (dx, dy) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):  # 0-3 tree canopy, 2 x 2
        s.cell(i, canopy(dx, dy))
    s.cell(4, lambda x, y: (100, 50, 40) if (x + y) % 3 else (80, 38, 30))   # 4 roof
    s.cell(5, lambda x, y: (120, 60, 46) if y > 0 else (60, 30, 24))         # 5 roof edge
    s.cell(6, lambda x, y: (90, 70, 50) if 3 <= x <= 4 else None)            # 6 post
    s.cell(7, lambda x, y: (200, 200, 210, 160) if y == 0 or x == 0 else None)  # 7 archway
    s.save("structures_exterior")


def main():
    force = "--force" in sys.argv
    os.makedirs(SHEETS, exist_ok=True)
    for name, draw in (("duskmere_lands", lands), ("structures_interior", interior), ("structures_exterior", exterior)):
        if force or not os.path.exists(os.path.join(SHEETS, name + ".png")):
            draw()


if __name__ == "__main__":
    main()
