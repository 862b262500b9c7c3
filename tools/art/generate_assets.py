#!/usr/bin/env python3
"""Draws the game's shipped art and writes its manifests into assets/.

Run from anywhere: python3 tools/art/generate_assets.py [step names...]
        python3 tools/art/generate_assets.py --check   (the committed output is up to date)
Everything is drawn from code (standard library only), so the output is reproducible; the
output is committed. Each drawing is one function registered in STEPS; add new art by adding
a function there.
"""
import json
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

# The house palette: dusk blues, marsh greens, lantern ambers.
INK = (20, 18, 28)
NIGHT = (38, 40, 62)
DUSK = (72, 64, 104)
MIST = (142, 150, 168)
BONE = (219, 201, 180)
AMBER = (232, 164, 64)
EMBER = (196, 84, 48)
MOSS = (64, 104, 58)
MARSH = (44, 72, 52)
STONE = (112, 108, 112)
WOOD = (116, 78, 48)
BLOOD = (150, 36, 40)
SKY = (88, 132, 196)
# Moonlight of the menu and the logo; menu text is BONE and must stand out from the background.
MOON = (196, 208, 232)

STEPS = []


def step(fn):
    STEPS.append(fn)
    return fn


def out(*parts):
    path = os.path.join(ASSETS, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def write_json(value, *parts):
    with open(out(*parts), "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2, sort_keys=False)
        f.write("\n")


def shade(color, k):
    return tuple(max(0, min(255, int(c * k))) for c in color[:3])


# ---- embedded: splash logo and fonts ---------------------------------------------------------


# Capitals of a 5 x 7 pixel font, only those the game's name needs.
GLYPHS = {
    "D": ["1110.", "1..1.", "1...1", "1...1", "1...1", "1..1.", "1110."],
    "U": ["1...1", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "S": [".1111", "1....", "1....", ".111.", "....1", "....1", "1111."],
    "K": ["1...1", "1..1.", "1.1..", "11...", "1.1..", "1..1.", "1...1"],
    "M": ["1...1", "11.11", "1.1.1", "1.1.1", "1...1", "1...1", "1...1"],
    "E": ["11111", "1....", "1....", "1111.", "1....", "1....", "11111"],
    "R": ["1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"],
}


def lettering(c, text, x0, y0, scale, colour, shadow):
    for k, ch in enumerate(text):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    x = x0 + (k * 6 + col) * scale
                    y = y0 + row * scale
                    c.rect(x + 1, y + 1, scale, scale, shadow)
                    c.rect(x, y, scale, scale, colour)


@step
def splash_logo():
    w, h = 160, 96
    c = Canvas(w, h)
    # The name over a crescent moon and a marsh horizon with a lantern glow.
    lettering(c, "DUSKMERE", (w - (8 * 6 - 1) * 2) // 2, 4, 2, AMBER, INK)
    c.disc(80, 46, 16, MOON)
    c.disc(87, 41, 14, (0, 0, 0, 0))
    for x in range(w):
        y = 76 + int(3 * math.sin(x / 9.0))
        for yy in range(y, 86):
            c.set(x, yy, MARSH if (x + yy) % 5 else MOSS)
    c.disc(112, 72, 3, AMBER)
    c.set(112, 68, MOON)
    c.rect(20, 88, 120, 2, DUSK)
    c.save(out("splash_logo.png"))


@step
def fonts():
    # DejaVu (fonts-dejavu-core) under the names the game registers; its licence travels along.
    src = "/usr/share/fonts/truetype/dejavu"
    shutil.copyfile(os.path.join(src, "DejaVuSans.ttf"), out("fonts", "merlin.otf"))
    shutil.copyfile(os.path.join(src, "DejaVuSansMono.ttf"), out("fonts", "merlin-light.otf"))
    licence = "/usr/share/doc/fonts-dejavu-core/copyright"
    shutil.copyfile(licence, out("fonts", "LICENSE-DejaVu.txt"))


# ---- helpers shared by the sheets ------------------------------------------------------------


def grid_layout(cell_w, cell_h, columns, rows):
    """The atlas layout file of a regular grid, cells numbered row by row from the top left."""
    textures = []
    for r in range(rows):
        for c in range(columns):
            x, y = c * cell_w, r * cell_h
            textures.append({"min": [x, y], "max": [x + cell_w, y + cell_h]})
    return {"size": [cell_w * columns, cell_h * rows], "textures": textures}


def write_layout(layout, *parts):
    # One rectangle per line keeps the files small and readable.
    lines = ["{", '  "size": [%d, %d],' % tuple(layout["size"]), '  "textures": [']
    rects = layout["textures"]
    for i, t in enumerate(rects):
        sep = "," if i + 1 < len(rects) else ""
        lines.append('    {"min": [%d, %d], "max": [%d, %d]}%s' % (t["min"][0], t["min"][1], t["max"][0], t["max"][1], sep))
    lines.append("  ]")
    lines.append("}")
    with open(out(*parts), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def noise(x, y, seed=0):
    """A cheap deterministic hash in [0, 1)."""
    n = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65536.0


def normal_map(src):
    """A tangent-space normal map from the picture's brightness; transparent stays transparent."""
    w, h = src.width, src.height
    height = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            r, g, b, a = src.get(x, y)
            height[y][x] = (0.3 * r + 0.59 * g + 0.11 * b) / 255.0 if a else 0.0
    n = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            a = src.get(x, y)[3]
            if not a:
                continue
            # Stay inside the tile: cells are 8 pixels, and lighting must not bleed between them.
            xl = x - 1 if x % 8 else x
            xr = x + 1 if (x + 1) % 8 else x
            yu = y - 1 if y % 8 else y
            yd = y + 1 if (y + 1) % 8 else y
            dx = (height[y][xr] - height[y][xl]) * 2.0
            dy = (height[yd][x] - height[yu][x]) * 2.0
            nx, ny, nz = -dx, -dy, 1.0
            ln = math.sqrt(nx * nx + ny * ny + nz * nz)
            n.set(x, y, (int((nx / ln * 0.5 + 0.5) * 255), int((ny / ln * 0.5 + 0.5) * 255),
                         int((nz / ln * 0.5 + 0.5) * 255), a))
    return n


def speckle(c, x0, y0, w, h, base, seed, amount=0.18):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            k = 1.0 + (noise(x, y, seed) - 0.5) * amount * 2
            c.set(x, y, shade(base, k))


# ---- terrain tilesets (8-pixel cells, 16 x 16 cells each) ----------------------------------------
#
# Tile ids are atlas indices (row * 16 + column). Each sheet keeps its families in whole rows so
# the level editor's palette reads like the legend below.

TILE = 8
SHEET_CELLS = 16


def tile_origin(index):
    return (index % SHEET_CELLS) * TILE, (index // SHEET_CELLS) * TILE


def draw_planks(c, i, wood, seed):
    x0, y0 = tile_origin(i)
    speckle(c, x0, y0, TILE, TILE, wood, seed, 0.1)
    for y in (y0 + 3, y0 + 7):
        c.rect(x0, y, TILE, 1, shade(wood, 0.6))
    c.set(x0 + (seed * 3) % 8, y0 + 1, shade(wood, 0.7))


def draw_flagstone(c, i, stone, seed):
    x0, y0 = tile_origin(i)
    speckle(c, x0, y0, TILE, TILE, stone, seed, 0.12)
    c.rect(x0, y0 + 7, TILE, 1, shade(stone, 0.55))
    c.rect(x0 + (4 if seed % 2 else 0), y0, 1, 7, shade(stone, 0.6))
    c.rect(x0 + 7, y0, 1, TILE, shade(stone, 0.55))


def draw_wall(c, i, stone, seed, top=False):
    x0, y0 = tile_origin(i)
    speckle(c, x0, y0, TILE, TILE, stone, seed, 0.1)
    for row, y in enumerate(range(y0, y0 + TILE, 4)):
        c.rect(x0, y + 3, TILE, 1, shade(stone, 0.5))
        off = 0 if row % 2 else 4
        c.rect(x0 + off, y, 1, 3, shade(stone, 0.5))
    if top:
        c.rect(x0, y0, TILE, 2, shade(stone, 1.3))


def sheet_structures_interior():
    c = Canvas(SHEET_CELLS * TILE, SHEET_CELLS * TILE)
    # Row 0: wooden floors; row 1: flagstone floors; row 2: carpets.
    for k in range(16):
        draw_planks(c, k, shade(WOOD, 0.9 + 0.02 * (k % 5)), k)
        draw_flagstone(c, 16 + k, shade(STONE, 0.85 + 0.03 * (k % 4)), k + 7)
        x0, y0 = tile_origin(32 + k)
        carpet = BLOOD if k < 8 else DUSK
        c.rect(x0, y0, TILE, TILE, carpet)
        if k % 8 in (0, 3, 6):
            c.rect(x0, y0, 1, TILE, AMBER)
        if k % 8 in (2, 5, 7):
            c.rect(x0 + 7, y0, 1, TILE, AMBER)
        c.set(x0 + 3, y0 + 3, AMBER)
    # Rows 3-4: inner walls (top faces in row 3, faces in row 4).
    for k in range(16):
        draw_wall(c, 48 + k, shade(STONE, 0.95), k, top=True)
        draw_wall(c, 64 + k, shade(STONE, 0.8), k + 3)
    # Row 5: doors, windows, stairs.
    for k in range(16):
        x0, y0 = tile_origin(80 + k)
        if k < 4:
            c.rect(x0, y0, TILE, TILE, shade(WOOD, 0.7))
            c.frame(x0, y0, TILE, TILE, shade(WOOD, 0.45))
            c.set(x0 + 5, y0 + 4, AMBER)
        elif k < 8:
            draw_wall(c, 80 + k, STONE, k)
            c.rect(x0 + 2, y0 + 1, 4, 5, SKY)
            c.rect(x0 + 4, y0 + 1, 1, 5, shade(WOOD, 0.5))
        else:
            for s in range(4):
                c.rect(x0, y0 + s * 2, TILE, 2, shade(STONE, 0.6 + 0.12 * s))
    # Rows 6-7: furniture (tables, shelves, barrels, beds, candles).
    for k in range(32):
        x0, y0 = tile_origin(96 + k)
        kind = k % 8
        if kind == 0:
            c.rect(x0, y0 + 2, TILE, 4, WOOD)
            c.rect(x0 + 1, y0 + 6, 1, 2, shade(WOOD, 0.6))
            c.rect(x0 + 6, y0 + 6, 1, 2, shade(WOOD, 0.6))
        elif kind == 1:
            c.rect(x0, y0, TILE, TILE, shade(WOOD, 0.6))
            for y in (y0 + 2, y0 + 5):
                c.rect(x0, y, TILE, 1, shade(WOOD, 0.4))
            c.set(x0 + 2, y0 + 1, SKY)
            c.set(x0 + 5, y0 + 4, EMBER)
        elif kind == 2:
            c.disc(x0 + 4, y0 + 4, 3.5, WOOD)
            c.rect(x0 + 1, y0 + 3, 6, 1, shade(STONE, 0.7))
        elif kind == 3:
            c.rect(x0, y0 + 1, TILE, 6, BONE)
            c.rect(x0, y0 + 1, 3, 6, shade(BONE, 1.1))
            c.rect(x0 + 3, y0 + 1, 5, 6, BLOOD)
        elif kind == 4:
            c.rect(x0 + 3, y0 + 3, 2, 5, BONE)
            c.set(x0 + 3, y0 + 2, AMBER)
            c.set(x0 + 4, y0 + 1, AMBER)
        elif kind == 5:
            c.rect(x0 + 1, y0 + 1, 6, 6, shade(STONE, 0.6))
            c.rect(x0 + 2, y0 + 2, 4, 4, EMBER)
            c.rect(x0 + 3, y0 + 3, 2, 2, AMBER)
        elif kind == 6:
            c.rect(x0 + 1, y0 + 2, 6, 5, shade(WOOD, 0.8))
            c.rect(x0 + 1, y0 + 2, 6, 1, shade(WOOD, 1.2))
            c.set(x0 + 4, y0 + 4, AMBER)
        else:
            c.disc(x0 + 4, y0 + 5, 2.5, SKY)
            c.rect(x0 + 3, y0 + 1, 2, 2, shade(STONE, 1.2))
    # Rows 8-15: animated torch (8 frames) and plain fill variants.
    for k in range(8):
        x0, y0 = tile_origin(128 + k)
        c.rect(x0 + 3, y0 + 4, 2, 4, WOOD)
        flame = 1.5 + (k % 4) * 0.4
        c.disc(x0 + 4, y0 + 3, flame, EMBER)
        c.disc(x0 + 4, y0 + 3, flame * 0.5, AMBER)
    for k in range(136, 256):
        draw_flagstone(c, k, shade(STONE, 0.75 + 0.05 * (k % 3)), k)
    return c


def sheet_structures_exterior():
    c = Canvas(SHEET_CELLS * TILE, SHEET_CELLS * TILE)
    # Rows 0-1: stone walls (tops and faces); rows 2-3: timber walls.
    for k in range(16):
        draw_wall(c, k, shade(STONE, 1.0), k, top=True)
        draw_wall(c, 16 + k, shade(STONE, 0.85), k + 1)
        x0, y0 = tile_origin(32 + k)
        c.rect(x0, y0, TILE, TILE, BONE)
        c.rect(x0, y0, 1, TILE, WOOD)
        c.rect(x0 + 7, y0, 1, TILE, WOOD)
        if k % 2:
            c.line(x0, y0, x0 + 7, y0 + 7, WOOD)
        x0, y0 = tile_origin(48 + k)
        c.rect(x0, y0, TILE, TILE, shade(WOOD, 0.9))
        for x in range(x0, x0 + TILE, 3):
            c.rect(x, y0, 1, TILE, shade(WOOD, 0.6))
    # Rows 4-5: roofs.
    for k in range(32):
        x0, y0 = tile_origin(64 + k)
        roof = EMBER if k < 16 else DUSK
        speckle(c, x0, y0, TILE, TILE, shade(roof, 0.8), k, 0.08)
        for y in range(y0 + 1, y0 + TILE, 3):
            c.rect(x0, y, TILE, 1, shade(roof, 0.5))
    # Row 6: doors and windows; row 7: fences and posts.
    for k in range(16):
        x0, y0 = tile_origin(96 + k)
        if k < 8:
            c.rect(x0, y0, TILE, TILE, shade(WOOD, 0.75))
            c.frame(x0, y0, TILE, TILE, shade(STONE, 0.6))
            c.set(x0 + 5, y0 + 4, AMBER)
        else:
            draw_wall(c, 96 + k, STONE, k)
            c.rect(x0 + 2, y0 + 2, 4, 4, AMBER if k % 2 else SKY)
        x0, y0 = tile_origin(112 + k)
        c.rect(x0, y0 + 2, TILE, 1, WOOD)
        c.rect(x0, y0 + 5, TILE, 1, WOOD)
        c.rect(x0 + 1, y0 + 1, 1, 7, shade(WOOD, 0.7))
        c.rect(x0 + 6, y0 + 1, 1, 7, shade(WOOD, 0.7))
    # Rows 8-9: paving; rows 10-15: wells, crates, signs, lamp posts and fill.
    for k in range(32):
        draw_flagstone(c, 128 + k, shade(MIST, 0.7 + 0.04 * (k % 4)), k + 11)
    for k in range(160, 256):
        x0, y0 = tile_origin(k)
        kind = k % 4
        if kind == 0:
            c.disc(x0 + 4, y0 + 4, 3.5, STONE)
            c.disc(x0 + 4, y0 + 4, 2, SKY)
        elif kind == 1:
            c.rect(x0 + 1, y0 + 1, 6, 6, WOOD)
            c.line(x0 + 1, y0 + 1, x0 + 6, y0 + 6, shade(WOOD, 0.6))
        elif kind == 2:
            c.rect(x0 + 3, y0 + 3, 1, 5, WOOD)
            c.rect(x0 + 1, y0 + 1, 6, 3, shade(WOOD, 1.2))
        else:
            c.rect(x0 + 3, y0 + 2, 2, 6, shade(STONE, 0.5))
            c.disc(x0 + 4, y0 + 2, 1.5, AMBER)
    return c


# The plateau, ramp and road rows hold sixteen tiles each, numbered by the sides they show an edge on:
# north 1, east 2, south 4, west 8 (north is up on the sheet). A plateau or ramp edge is a cliff
# face where the ground drops away; a road edge is its grass verge.
NORTH, EAST, SOUTH, WEST = 1, 2, 4, 8
ROCK_TOP = shade(STONE, 1.05)
EARTH = (150, 112, 74)
RAMP_STONE = (146, 128, 108)


def draw_cliff_faces(c, x0, y0, sides):
    """Rock faces over a raised tile: a lit lip on the top and the face falling away beyond it. The
    south face is the one the view looks at, so it is the tallest and is drawn last."""
    lip, face, foot = shade(STONE, 1.4), shade(STONE, 0.55), shade(INK, 1.4)
    if sides & NORTH:
        c.rect(x0, y0, TILE, 1, foot)
        c.rect(x0, y0 + 1, TILE, 1, lip)
    if sides & WEST:
        c.rect(x0, y0, 1, TILE, foot)
        c.rect(x0 + 1, y0, 1, TILE, face)
        c.rect(x0 + 2, y0, 1, TILE, lip)
    if sides & EAST:
        c.rect(x0 + 7, y0, 1, TILE, foot)
        c.rect(x0 + 6, y0, 1, TILE, face)
        c.rect(x0 + 5, y0, 1, TILE, lip)
    if sides & SOUTH:
        c.rect(x0, y0 + 3, TILE, 1, lip)
        c.rect(x0, y0 + 4, TILE, 3, face)
        for x in range(x0, x0 + TILE):
            c.set(x, y0 + 4 + (x * 5 + y0) % 3, shade(STONE, 0.4))
        c.rect(x0, y0 + 7, TILE, 1, foot)


def draw_plateau(c, i, sides):
    x0, y0 = tile_origin(i)
    speckle(c, x0, y0, TILE, TILE, ROCK_TOP, i, 0.14)
    c.set(x0 + 2, y0 + 3, shade(ROCK_TOP, 1.2))
    draw_cliff_faces(c, x0, y0, sides)


def draw_ramp(c, i, sides):
    """Earth steps rising to the east: each half of the tile is a step, shadowed at its foot and lit
    towards its top, so a run of ramp tiles reads as a stair going up to the right."""
    x0, y0 = tile_origin(i)
    for x in range(TILE):
        k = 0.8 + 0.08 * (x % 4)
        for y in range(TILE):
            c.set(x0 + x, y0 + y, shade(RAMP_STONE, k * (1.0 + (noise(x0 + x, y0 + y, 4) - 0.5) * 0.12)))
    for x in (x0, x0 + 4):
        c.rect(x, y0, 1, TILE, shade(RAMP_STONE, 0.55))
        c.rect(x + 3, y0, 1, TILE, shade(RAMP_STONE, 1.25))
    draw_cliff_faces(c, x0, y0, sides)


def draw_road(c, i, sides):
    """Packed earth with gravel; a ragged strip of grass on every side where the road ends."""
    x0, y0 = tile_origin(i)
    speckle(c, x0, y0, TILE, TILE, shade(EARTH, 1.05), i, 0.1)
    for k in range(4):
        gravel = shade(EARTH, 1.18 if k % 2 else 0.86)
        c.set(x0 + int(noise(i, k, 6) * TILE), y0 + int(noise(i, k, 7) * TILE), gravel)
    for d in range(TILE):
        # Two rows of grass, the inner one broken.
        for depth in (0, 1):
            if depth and noise(i, d, 8) < 0.5:
                continue
            green = shade(MOSS, 0.9 + noise(d, depth, i) * 0.3)
            if sides & NORTH:
                c.set(x0 + d, y0 + depth, green)
            if sides & SOUTH:
                c.set(x0 + d, y0 + 7 - depth, green)
            if sides & WEST:
                c.set(x0 + depth, y0 + d, green)
            if sides & EAST:
                c.set(x0 + 7 - depth, y0 + d, green)


def sheet_duskmere_lands():
    c = Canvas(SHEET_CELLS * TILE, SHEET_CELLS * TILE)
    # Row 0: grass; row 1: dirt; row 2: sand; row 3: marsh mud.
    grounds = [MOSS, shade(WOOD, 0.9), (176, 156, 112), MARSH]
    for r, ground in enumerate(grounds):
        for k in range(16):
            x0, y0 = tile_origin(r * 16 + k)
            speckle(c, x0, y0, TILE, TILE, ground, r * 31 + k, 0.15)
            if r == 0 and k % 3 == 0:
                c.set(x0 + k % 8, y0 + 2, shade(MOSS, 1.4))
                c.set(x0 + (k + 3) % 8, y0 + 5, shade(MOSS, 1.4))
    # Rows 4-5: water, still (row 4) and four animation frames of ripples (row 5, 0-3).
    for k in range(32):
        x0, y0 = tile_origin(64 + k)
        speckle(c, x0, y0, TILE, TILE, shade(SKY, 0.65), k, 0.06)
        phase = k % 4
        for x in range(x0, x0 + TILE):
            y = y0 + 3 + int(round(math.sin((x - x0 + phase * 2) * math.pi / 4)))
            c.set(x, y, shade(SKY, 1.1))
    # Rows 6-7: shores (grass over water edges).
    for k in range(32):
        x0, y0 = tile_origin(96 + k)
        speckle(c, x0, y0, TILE, TILE, shade(SKY, 0.65), k + 5, 0.06)
        edge = k % 4
        if edge == 0:
            c.rect(x0, y0, TILE, 3, MOSS)
        elif edge == 1:
            c.rect(x0, y0 + 5, TILE, 3, MOSS)
        elif edge == 2:
            c.rect(x0, y0, 3, TILE, MOSS)
        else:
            c.rect(x0 + 5, y0, 3, TILE, MOSS)
    # Rows 8-9: trees (trunk halves below, crowns above); rows 10-11: rocks on grass and the plateau.
    for k in range(16):
        x0, y0 = tile_origin(128 + k)
        c.disc(x0 + 4, y0 + 4, 4, shade(MOSS, 0.7 + 0.03 * (k % 4)))
        c.disc(x0 + 3, y0 + 3, 2, shade(MOSS, 1.0))
        x0, y0 = tile_origin(144 + k)
        speckle(c, x0, y0, TILE, TILE, MOSS, k + 99, 0.15)
        c.rect(x0 + 3, y0, 2, 6, WOOD)
        c.rect(x0 + 2, y0 + 6, 4, 1, shade(WOOD, 0.6))
    for k in range(32):
        x0, y0 = tile_origin(160 + k)
        if k < 16:
            speckle(c, x0, y0, TILE, TILE, MOSS, k + 7, 0.15)
            c.disc(x0 + 4, y0 + 5, 2.5 + (k % 3) * 0.4, STONE)
            c.set(x0 + 3, y0 + 4, shade(STONE, 1.3))
        else:
            draw_plateau(c, 160 + k, k - 16)
    # Rows 12-13: reeds and flowers; row 14: the road; row 15: the ramp.
    for k in range(192, 224):
        x0, y0 = tile_origin(k)
        speckle(c, x0, y0, TILE, TILE, MARSH if k < 208 else MOSS, k, 0.15)
        if k < 208:
            for x in (x0 + 1, x0 + 4, x0 + 6):
                c.rect(x, y0 + 2 + (x % 2), 1, 5, shade(MOSS, 1.3))
        else:
            c.set(x0 + 2, y0 + 3, AMBER)
            c.set(x0 + 5, y0 + 5, BONE)
            c.set(x0 + 6, y0 + 2, EMBER)
    for sides in range(16):
        draw_road(c, 224 + sides, sides)
        draw_ramp(c, 240 + sides, sides)
    return c


def terrain(name, draw):
    c = draw()
    c.save(out("spritesheets", name + ".png"))
    normal_map(c).save(out("spritesheets", name + ".normal.png"))
    write_layout(grid_layout(TILE, TILE, SHEET_CELLS, SHEET_CELLS), "spritesheets", name + ".atlas.json")


@step
def terrain_sheets():
    terrain("structures_interior", sheet_structures_interior)
    terrain("structures_exterior", sheet_structures_exterior)
    terrain("duskmere_lands", sheet_duskmere_lands)


# ---- icons and combat icons (16-pixel cells) ---------------------------------------------------

ICON = 16
ICON_COLUMNS = 64
ICON_ROWS = 53  # 3,392 cells; item definitions refer to cells such as 431, 434 and 3331


def draw_icon(c, index, x0, y0):
    kind = index % 6
    hue = [EMBER, SKY, MOSS, AMBER, DUSK, BLOOD][(index // 6) % 6]
    if kind == 0:  # potion
        c.rect(x0 + 6, y0 + 2, 4, 3, BONE)
        c.disc(x0 + 8, y0 + 10, 4.5, hue)
        c.disc(x0 + 7, y0 + 9, 1.5, shade(hue, 1.5))
    elif kind == 1:  # gem
        for y in range(5):
            c.rect(x0 + 8 - y, y0 + 4 + y, 2 * y + 1, 1, shade(hue, 1.2))
        for y in range(5):
            c.rect(x0 + 4 + y, y0 + 9 + y, 9 - 2 * y, 1, hue)
    elif kind == 2:  # sword
        c.line(x0 + 3, y0 + 12, x0 + 12, y0 + 3, MIST)
        c.line(x0 + 4, y0 + 12, x0 + 12, y0 + 4, BONE)
        c.line(x0 + 2, y0 + 10, x0 + 5, y0 + 13, hue)
    elif kind == 3:  # scroll
        c.rect(x0 + 3, y0 + 4, 10, 8, BONE)
        c.rect(x0 + 3, y0 + 4, 1, 8, shade(BONE, 0.7))
        for y in (y0 + 6, y0 + 8, y0 + 10):
            c.rect(x0 + 5, y, 6, 1, hue)
    elif kind == 4:  # coin pouch
        c.disc(x0 + 8, y0 + 10, 5, WOOD)
        c.rect(x0 + 6, y0 + 3, 4, 3, shade(WOOD, 0.8))
        c.set(x0 + 8, y0 + 10, AMBER)
    else:  # shield
        c.rect(x0 + 4, y0 + 3, 8, 7, hue)
        c.disc(x0 + 8, y0 + 10, 4, hue)
        c.rect(x0 + 7, y0 + 4, 2, 9, shade(hue, 1.4))


def draw_tooth(c, x0, y0):
    # A curved fang, broad at the root and hooked at the tip.
    for y in range(10):
        w = max(1, 5 - y // 2)
        x = x0 + 5 + y // 3
        c.rect(x, y0 + 3 + y, w, 1, BONE)
        c.set(x, y0 + 3 + y, shade(BONE, 0.7))
    c.rect(x0 + 4, y0 + 2, 6, 2, shade(BONE, 0.8))
    c.set(x0 + 9, y0 + 13, shade(BONE, 1.1))


def draw_bone_shards(c, x0, y0):
    # Three jagged splinters lying across each other.
    c.line(x0 + 2, y0 + 12, x0 + 9, y0 + 5, BONE)
    c.line(x0 + 3, y0 + 12, x0 + 9, y0 + 6, shade(BONE, 0.8))
    c.line(x0 + 7, y0 + 13, x0 + 13, y0 + 9, BONE)
    c.line(x0 + 6, y0 + 3, x0 + 11, y0 + 8, shade(BONE, 0.9))
    for x, y in ((x0 + 9, y0 + 4), (x0 + 13, y0 + 8), (x0 + 2, y0 + 13)):
        c.set(x, y, MIST)


def draw_healing_potion(c, x0, y0):
    # A round flask of red draught with a cork and a glint.
    c.rect(x0 + 7, y0 + 1, 2, 2, WOOD)
    c.rect(x0 + 6, y0 + 3, 4, 3, MIST)
    c.disc(x0 + 8, y0 + 10, 5, MIST)
    c.disc(x0 + 8, y0 + 10, 4, BLOOD)
    c.rect(x0 + 5, y0 + 8, 7, 1, shade(BLOOD, 1.4))
    c.set(x0 + 6, y0 + 9, BONE)


# The cells the shipped item definitions name; every other cell is a generic icon.
ITEM_ICONS = {431: draw_tooth, 434: draw_bone_shards, 3331: draw_healing_potion}


@step
def icons():
    c = Canvas(ICON * ICON_COLUMNS, ICON * ICON_ROWS)
    for index in range(ICON_COLUMNS * ICON_ROWS):
        x0, y0 = (index % ICON_COLUMNS) * ICON, (index // ICON_COLUMNS) * ICON
        if index in ITEM_ICONS:
            ITEM_ICONS[index](c, x0, y0)
        else:
            draw_icon(c, index, x0, y0)
    c.save(out("spritesheets", "icons.png"))
    write_layout(grid_layout(ICON, ICON, ICON_COLUMNS, ICON_ROWS), "spritesheets", "icons.atlas.json")


def pixel_art(c, x0, y0, rows, palette):
    """Paints a picture written as rows of letters; '.' is left as it is."""
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch != ".":
                c.set(x0 + x, y0 + y, palette[ch])


def outline(c, x0, y0, size, colour=INK):
    """Rings everything drawn in the cell with a one-pixel edge, so it reads on any panel."""
    solid = {(x, y) for y in range(size) for x in range(size) if c.get(x0 + x, y0 + y)[3]}
    for x, y in sorted(solid):
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            n = (x + dx, y + dy)
            if 0 <= n[0] < size and 0 <= n[1] < size and n not in solid:
                c.set(x0 + n[0], y0 + n[1], colour)


# Letters of the icon pictures.
ICON_PALETTE = {
    "k": INK, "n": NIGHT, "u": DUSK, "U": shade(DUSK, 1.5), "m": MIST, "M": MOON, "b": BONE,
    "c": shade(BONE, 0.72), "a": AMBER, "A": shade(AMBER, 1.25), "o": shade(AMBER, 0.7), "e": EMBER,
    "E": shade(EMBER, 1.3), "w": WOOD, "W": shade(WOOD, 1.35), "d": shade(WOOD, 0.6), "s": SKY,
    "S": shade(SKY, 1.4), "g": MOSS, "G": shade(MOSS, 1.6), "r": BLOOD, "R": shade(BLOOD, 1.5),
    "t": STONE, "T": shade(STONE, 1.4), "q": shade(MIST, 0.55),
}


# The combat bar's pictures, 16 x 16 with the outline added on drawing: what each button does.
BAR_ICONS = [
    # 0 Move: a walking boot.
    ["................",
     "................",
     ".....aaaaa......",
     ".....wWwww......",
     ".....wWwww......",
     ".....wWwww......",
     ".....wWwww......",
     ".....wWwwww.....",
     ".....wWwwwwww...",
     ".....wWwwwwwww..",
     "....wwwwwwwwww..",
     "....wwwwwwwwww..",
     "....dddddddddd..",
     "................",
     "................",
     "................"],
    # 1 Attack: a sword, point up and to the right.
    ["................",
     "............mm..",
     "...........mMm..",
     "..........mMm...",
     ".........mMm....",
     "........mMm.....",
     ".......mMm......",
     "...a..mMm.......",
     "...aamMm........",
     "....aam.........",
     "....daaa........",
     "...dd..a........",
     "..dd............",
     ".aa.............",
     "................",
     "................"],
    # 2 Sorcery: a wand under a four-pointed star.
    ["................",
     "..........S.....",
     "..........S.....",
     ".........SMS....",
     "........SMMMS...",
     "......SSMMMMMSS.",
     "........SMMMS...",
     ".........SMS....",
     "........wwS.....",
     ".......wW.S.....",
     "......wW........",
     ".....wW.........",
     "....wW..........",
     "...dd...........",
     "..dd............",
     "................"],
    # 3 End turn: an hourglass with its sand run down.
    ["................",
     "................",
     "...wwwwwwwwww...",
     "....mqqqqqqm....",
     "....mqqqqqqm....",
     ".....mqqqqm.....",
     "......maam......",
     ".......mm.......",
     "......mqam......",
     ".....mqqaam.....",
     "....mqaaaaam....",
     "....maaaaaam....",
     "...wwwwwwwwww...",
     "................",
     "................",
     "................"],
    # 4 Abilities: a clenched fist.
    ["................",
     "................",
     "....bcbbcbbcb...",
     "...bbcbbcbbcbb..",
     "...bbcbbcbbcbb..",
     "...bbcbbcbbcbb..",
     "...cbbbbbbbbbb..",
     "...bbbbbbbbbbb..",
     "...bccccccbbbb..",
     "....bbbbbbbbb...",
     ".....bbbbbbbb...",
     ".....aaaaaaa....",
     ".....oooooo.....",
     "................",
     "................",
     "................"],
    # 5 Items: a satchel with its buckle.
    ["................",
     "......dddd......",
     ".....d....d.....",
     "....d......d....",
     "...wwwwwwwwww...",
     "...wWWWWWWWWw...",
     "...wWWWWWWWWw...",
     "...wwwwAAwwww...",
     "...wwwwaowwww...",
     "...wwwwwwwwww...",
     "...wwwwwwwwww...",
     "...wwwwwwwwww...",
     "...dddddddddd...",
     "................",
     "................",
     "................"],
]


@step
def combat_icons():
    # Cells 0-5 make the combat bar (move, attack, sorcery, end turn, abilities, items); cell 0 is
    # also the fallback icon. Cells 6-15 are status marks.
    c = Canvas(ICON * 8, ICON * 2)

    def cell(i):
        return (i % 8) * ICON, (i // 8) * ICON

    for i, rows in enumerate(BAR_ICONS):
        x, y = cell(i)
        pixel_art(c, x, y, rows, ICON_PALETTE)
        outline(c, x, y, ICON)
    for i in range(6, 16):
        x, y = cell(i)
        c.disc(x + 8, y + 8, 5, [EMBER, SKY, MOSS, AMBER, DUSK, BLOOD][i % 6])
        c.frame(x + 3, y + 3, 10, 10, INK)
    c.save(out("spritesheets", "combat_icons.png"))
    write_layout(grid_layout(ICON, ICON, 8, 2), "spritesheets", "combat_icons.atlas.json")


# One picture per shipped ability, 16 x 16 with the outline added on drawing. The order is the cell
# order of the sheet, which the ability files name by index: append, never reorder.
ABILITY_ICON_PALETTE = dict(ICON_PALETTE, **{
    "v": (120, 196, 72), "V": (70, 130, 40), "f": (150, 206, 240), "F": (220, 240, 252),
    "p": (250, 236, 140), "h": (156, 236, 170), "H": (90, 170, 110), "x": (120, 60, 150),
    "X": (170, 110, 200),
})
ABILITY_ICONS = [
    ("basic_attack",  # a blade and the arc of its cut
     ["................",
      "...........mm...",
      "..........mMm...",
      ".........mMm....",
      "........mMm.....",
      ".......mMm......",
      "......mMm....M..",
      ".....mMm.....M..",
      "..a.mMm.....M...",
      "..aamm.....M....",
      "...aam...MM.....",
      "...daaa.........",
      "..dd..a.........",
      ".aa.............",
      "................",
      "................"]),
    ("basic_shot",  # a drawn bow and its arrow
     ["................",
      "....ww..........",
      ".....ww.........",
      "......wm........",
      "......wm........",
      ".......wm.......",
      ".......wm.......",
      ".cc....wm...t...",
      "cbttttttttttTT..",
      ".cc....wm...t...",
      ".......wm.......",
      ".......wm.......",
      "......wm........",
      "......wm........",
      ".....ww.........",
      "....ww.........."]),
    ("venom_bolt",  # a drop of venom
     ["................",
      "........v.......",
      "........v.......",
      ".......vvv......",
      ".......vvv......",
      "......vvvvv.....",
      "......vGvvv.....",
      ".....vGvvvvv....",
      ".....vGvvvvV....",
      ".....vvvvvvV....",
      ".....vvvvvVV....",
      "......vvvVV.....",
      ".......VVV......",
      "..V..........V..",
      ".VVV........VVV.",
      "................"]),
    ("hex_of_binding",  # two links of a shadowed chain
     ["................",
      "................",
      "..xxxxx.........",
      ".xTTTTTx........",
      ".xT...Tx........",
      ".xT..tttttt.....",
      ".xT..tTTTTTt....",
      ".xTTTtT.xTxt....",
      "..xxxtT..xTt....",
      ".....tT...Tt....",
      ".....tT...Tt....",
      ".....tTTTTTt....",
      "......ttttt.....",
      "................",
      "................",
      "................"]),
    ("silencing_veil",  # an eye veiled by a spiral
     ["................",
      "................",
      ".....XXXXXX.....",
      "....X......X....",
      "...X..xxxx..X...",
      "..X..x....x..X..",
      "..X.x..bb..x.X..",
      "..X.x.bkkb.x.X..",
      "..X.x.bkkb.x.X..",
      "..X..x.bb.x..X..",
      "...X..x..x..X...",
      "....X..xx..X....",
      ".....XX...X.....",
      ".......XXX......",
      "................",
      "................"]),
    ("thunderclap",  # a bolt of lightning
     ["................",
      ".........pppp...",
      "........pApp....",
      ".......pApp.....",
      "......pApp......",
      ".....pAppppp....",
      "....pAAAAApp....",
      "........pAp.....",
      ".......pAp......",
      "......pAp.......",
      ".....pAp........",
      "....pAp.........",
      "...pp...........",
      "..p.............",
      "................",
      "................"]),
    ("use_minor_healing_potion",  # a corked flask of red draught
     ["................",
      "......ww........",
      "......ww........",
      ".....mmmm.......",
      "......mm........",
      ".....m..m.......",
      "....m....m......",
      "...mrrrrrrm.....",
      "...mRbrrrrm.....",
      "...mRrrrrrm.....",
      "...mrrrrrrm.....",
      "....mrrrrm......",
      ".....mmmm.......",
      "................",
      "................",
      "................"]),
    ("renewing_light",  # a sun of healing light
     ["................",
      ".......p........",
      "...p...p...p....",
      "....p..p..p.....",
      ".....AAAAA......",
      "....AAAhAAA.....",
      "....AAhhhAA.....",
      "pppAAhhhhhAAppp.",
      "....AAhhhAA.....",
      "....AAAhAAA.....",
      ".....AAAAA......",
      "....p..p..p.....",
      "...p...p...p....",
      ".......p........",
      "................",
      "................"]),
    ("charged_strike",  # a war hammer crackling with its charge
     ["................",
      "...p............",
      "..p.p.tttttt....",
      "...p.tTTTTTTt...",
      ".....tTTTTTTt...",
      ".....tttttttt...",
      ".......twwt.....",
      "........ww...p..",
      "........ww..p.p.",
      "........ww...p..",
      "........ww......",
      "........ww......",
      "........ww......",
      "........dd......",
      "........dd......",
      "................"]),
    ("delayed_blast",  # a bomb with a lit fuse
     ["................",
      "...........pA...",
      "..........Ae....",
      ".........d......",
      "........d.......",
      "......ttt.......",
      "....uuuuuuu.....",
      "...uUUuuuuuu....",
      "..uUuuuuuuuuu...",
      "..uUuuuuuuuuu...",
      "..uuuuuuuuuuu...",
      "..uuuuuuuuuuu...",
      "...uuuuuuuuu....",
      "....uuuuuuu.....",
      "................",
      "................"]),
    ("summon_beholder",  # a floating eye and its stalks
     ["................",
      "..b....b....b...",
      "...X...X...X....",
      "....X..X..X.....",
      ".....XXXXXX.....",
      "....XXXXXXXX....",
      "...XXbbbbbbXX...",
      "...XbbbeebbbX...",
      "...XbbekkebbX...",
      "...XbbbeebbbX...",
      "...XXbbbbbbXX...",
      "....XXXXXXXX....",
      ".....XrrrrX.....",
      "......XXXX......",
      "................",
      "................"]),
    ("firebolt",  # a comet of fire
     ["................",
      "................",
      "..........AAA...",
      ".........ApAAe..",
      "........AppAAe..",
      ".......eAAAAe...",
      "......eeAAAe....",
      ".....eeeeee.....",
      "....eee.ee......",
      "...ee..e........",
      "..e...e.........",
      ".e..............",
      "................",
      "................",
      "................",
      "................"]),
    ("fireball",  # a bursting ball of flame
     ["................",
      ".......e........",
      "...e..eAe..e....",
      "....eeAAAee.....",
      "...eAAApAAAe....",
      "..eAAppppAAAe...",
      ".eAApppppppAAe..",
      "..eApppppppAe...",
      "..eAApppppAAe...",
      "...eAAApAAAe....",
      "..e.eeAAAee.e...",
      ".....e.e.e......",
      "....e.....e.....",
      "................",
      "................",
      "................"]),
    ("frost_burst",  # a six-pointed frost crystal
     ["................",
      ".......f........",
      ".....f.F.f......",
      "......fFf.......",
      "..f....F....f...",
      "...ff..F..ff....",
      "....ffFFFff.....",
      ".fFFFFFMFFFFFf..",
      "....ffFFFff.....",
      "...ff..F..ff....",
      "..f....F....f...",
      "......fFf.......",
      ".....f.F.f......",
      ".......f........",
      "................",
      "................"]),
    ("ice_spike",  # a cluster of ice shards
     ["................",
      "........F.......",
      ".......FF.......",
      ".......FFf......",
      "......FFFf......",
      "..F...FFFf......",
      "..FF..FFFff..F..",
      "..FFf.FFFff.FF..",
      ".FFFfFFFFffFFf..",
      ".FFFfFFFFffFFf..",
      ".sFFfsFFFffFfs..",
      "..ssssssssssss..",
      "................",
      "................",
      "................",
      "................"]),
    ("mending_word",  # cupped hands holding a healing glow
     ["................",
      "......h.........",
      ".....hHh........",
      "......h...h.....",
      "..........H.....",
      "....hhhh..h.....",
      "...hhHHhh.......",
      "b..hHHHHh....b..",
      "bb..hhhh....bb..",
      "cbb........bbc..",
      ".cbbb....bbbc...",
      "..ccbbbbbbcc....",
      "....cccccc......",
      "................",
      "................",
      "................"]),
    ("curse_of_frailty",  # a cracked skull under a curse
     ["................",
      "..X.........X...",
      "...X..XX...X....",
      ".....X..X.......",
      ".....bbbbbb.....",
      "....bbbbkbbb....",
      "...bbbbkbbbbb...",
      "...bkkbbkbkkb...",
      "...bkkbkbbkkb...",
      "...bbbbbbbbbb...",
      "....bbbkkbbb....",
      ".....bcbcbcb....",
      ".....bcbcbc.....",
      "................",
      "................",
      "................"]),
    ("summon_wolf",  # the head of a dire wolf, howling
     ["................",
      "....t.......t...",
      "....tt.....tt...",
      "....tTt...tTt...",
      "....tTTtttTTt...",
      "....tttttttttt..",
      "...tttatttatttt.",
      "...ttttttttttt..",
      "...tTtttttttTt..",
      "....tTTbbbTTt...",
      ".....tbbkbbt....",
      "......tbbbt.....",
      ".......tbt......",
      "........t.......",
      "................",
      "................"]),
    ("summon_diablo",  # a horned demon's head
     ["................",
      ".b..........b...",
      ".cb........bc...",
      "..cb.......bc...",
      "..cbrrrrrrrb....",
      "...rrrrrrrrrr...",
      "..rrRrrrrrrRrr..",
      "..rrrrrrrrrrrr..",
      "..rrAArrrrAArr..",
      "..rrrrrrrrrrrr..",
      "...rrrrrrrrrr...",
      "....rrkkkkrr....",
      ".....rbrbrr.....",
      "......rrrr......",
      "................",
      "................"]),
    ("wall_of_flame",  # flames leaping from a low wall
     ["................",
      "..e....e....e...",
      "..ee..eAe..ee...",
      ".eAe..eAe..eAe..",
      ".eAAe.eAAe.eAe..",
      ".eApAeeApAeeApe.",
      ".eAppAeApAeApAe.",
      ".eAppAeAppAAppe.",
      "..eAAeeeAAeeAe..",
      "..ttTtttTtttTt..",
      "..tttttttttttt..",
      "..tTtttTtttTtt..",
      "..tttttttttttt..",
      "................",
      "................",
      "................"]),
    ("brutal_slam",  # a fist striking the ground
     ["................",
      "....bcbbcbbc....",
      "...bbcbbcbbcb...",
      "...bbcbbcbbcb...",
      "...cbbbbbbbbb...",
      "...bccccccbbb...",
      "....bbbbbbbbb...",
      "..p..........p..",
      ".p.....p.....p..",
      "p..ww.....ww..p.",
      "..wwww...wwww...",
      ".wwwwwwwwwwwwww.",
      ".wdwwwdwwwdwwwd.",
      ".ddddddddddddd..",
      "................",
      "................"]),
]
ABILITY_ICON_COLUMNS = 8


@step
def ability_icons():
    rows = (len(ABILITY_ICONS) + ABILITY_ICON_COLUMNS - 1) // ABILITY_ICON_COLUMNS
    c = Canvas(ICON * ABILITY_ICON_COLUMNS, ICON * rows)
    for i, (_, picture) in enumerate(ABILITY_ICONS):
        x, y = (i % ABILITY_ICON_COLUMNS) * ICON, (i // ABILITY_ICON_COLUMNS) * ICON
        pixel_art(c, x, y, picture, ABILITY_ICON_PALETTE)
        outline(c, x, y, ICON)
    c.save(out("spritesheets", "ability_icons.png"))
    write_layout(grid_layout(ICON, ICON, ABILITY_ICON_COLUMNS, rows), "spritesheets", "ability_icons.atlas.json")


# ---- interface images (sprites/interface, on disk) ---------------------------------------------


def panel(c, x0, y0, w, h, fill, edge, light):
    c.rect(x0, y0, w, h, fill)
    c.frame(x0, y0, w, h, INK)
    c.frame(x0 + 1, y0 + 1, w - 2, h - 2, edge)
    c.rect(x0 + 2, y0 + 2, w - 4, 1, light)


def menu_layer(index):
    """Parallax layers back to front: sky, stars, moon, six ridges, four tree lines, fog, reeds."""
    w, h = 640, 360
    c = Canvas(w, h)
    if index == 1:
        for y in range(h):
            t = y / (h - 1)
            c.rect(0, y, w, 1, tuple(int(a + (b - a) * t) for a, b in zip(NIGHT, DUSK)))
    elif index == 2:
        for k in range(140):
            x, y = int(noise(k, 1, 5) * w), int(noise(k, 2, 5) * h * 0.6)
            c.set(x, y, MOON if k % 3 else AMBER)
    elif index == 3:
        c.disc(470, 80, 26, MOON)
        c.disc(480, 72, 24, (0, 0, 0, 0))
    elif index <= 9:
        depth = index - 4  # 0 far .. 5 near
        base = 150 + depth * 30
        colour = shade(DUSK, 1.0 - depth * 0.12)
        for x in range(w):
            ridge = base + 18 * math.sin(2 * math.pi * x / w * (2 + depth)) + 9 * math.sin(
                2 * math.pi * x / w * (5 + depth) + depth)
            c.rect(x, int(ridge), 1, h - int(ridge), colour)
    elif index <= 13:
        depth = index - 10
        base = 250 + depth * 22
        colour = shade(MARSH, 0.6 + depth * 0.12)
        for t in range(0, w, 16 - depth * 2):
            top = base - 30 - int(noise(t, index, 3) * 40)
            for y in range(top, h):
                half = max(1, (y - top) // 3)
                c.rect(t - half, y, 2 * half, 1, colour)
    elif index <= 15:
        y0 = 290 + (index - 14) * 30
        for y in range(y0, y0 + 24):
            alpha = int(90 * math.sin(math.pi * (y - y0) / 24))
            c.rect(0, y, w, 1, (*MIST, alpha))
    else:
        for x in range(0, w, 3):
            top = 330 - int(noise(x, 16, 9) * 30)
            c.rect(x, top, 1, h - top, shade(MOSS, 0.5 + noise(x, 3, 3) * 0.4))
    return c


STAT_CONTAINER_W, STAT_CONTAINER_H = 48, 12


def stat_container_images():
    w, h = STAT_CONTAINER_W, STAT_CONTAINER_H
    frame, backdrop = Canvas(w, h), Canvas(w, h)
    cap = w - 16  # the right inset: the cap lies wholly inside it
    # Rim: ink outside, bone inside, around a window over rows 3-8 that ends three pixels short of
    # the right edge, where the fill's track ends.
    frame.rect(1, 1, w - 2, 1, INK)
    frame.rect(1, 10, w - 2, 1, INK)
    frame.rect(0, 2, 1, 8, INK)
    frame.rect(1, 2, w - 3, 1, BONE)
    frame.rect(1, 9, w - 3, 1, BONE)
    frame.rect(1, 3, 1, 6, BONE)
    frame.rect(w - 3, 3, 1, 6, shade(BONE, 0.8))
    # The cap: a brass sleeve over the last sixteen columns, rounded at the end.
    frame.rect(cap, 0, 13, 3, AMBER)
    frame.rect(cap, 9, 13, 3, shade(AMBER, 0.7))
    frame.rect(cap, 0, 13, 1, shade(AMBER, 1.25))
    frame.rect(cap, 0, 1, 3, INK)
    frame.rect(cap, 9, 1, 3, INK)
    frame.rect(w - 3, 1, 2, 10, AMBER)
    frame.rect(w - 1, 2, 1, 8, shade(AMBER, 0.7))
    frame.rect(w - 3, 0, 1, 1, INK)
    frame.rect(w - 3, 11, 1, 1, INK)
    frame.rect(w - 2, 1, 1, 1, INK)
    frame.rect(w - 2, 10, 1, 1, INK)
    frame.set(w - 2, 5, shade(AMBER, 1.25))
    # Backdrop: the empty part of the track, under the fill.
    backdrop.rect(1, 2, w - 3, 8, shade(NIGHT, 0.7))
    backdrop.rect(2, 3, w - 5, 1, shade(NIGHT, 0.5))
    return frame, backdrop


def stat_bar_image(light, body, dark):
    c = Canvas(8, 6)
    c.rect(0, 0, 8, 1, light)
    c.rect(0, 1, 8, 4, body)
    c.rect(0, 5, 8, 1, dark)
    for x, y in ((7, 0), (7, 5), (6, 0), (7, 1), (7, 4)):
        c.set(x, y, (0, 0, 0, 0))
    c.set(6, 5, (0, 0, 0, 0))
    return c


@step
def interface():
    images = {}

    def save(canvas, name):
        canvas.save(out("sprites", "interface", name + ".png"))
        images[name + ".png"] = name

    c = Canvas(28, 14)  # two 14 x 14 frames: at rest and active
    panel(c, 0, 0, 14, 14, NIGHT, DUSK, shade(DUSK, 1.3))
    panel(c, 14, 0, 14, 14, shade(NIGHT, 1.2), AMBER, shade(AMBER, 1.2))
    save(c, "panel_active")

    c = Canvas(32, 32)  # nine-slice borders: left 7, top 8, right 8, bottom 7
    c.rect(0, 0, 32, 32, NIGHT)
    c.frame(0, 0, 32, 32, INK)
    c.frame(2, 2, 28, 28, AMBER)
    c.frame(4, 4, 24, 24, shade(AMBER, 0.6))
    for x, y in ((2, 2), (29, 2), (2, 29), (29, 29)):
        c.disc(x + 0.5, y + 0.5, 2, BONE)
    save(c, "panel_decorated")

    c = Canvas(48, 13)  # four 12 x 13 frames: normal, hover, pressed, disabled
    for k, (fill, edge) in enumerate(((DUSK, BONE), (shade(DUSK, 1.3), AMBER), (NIGHT, AMBER), (shade(STONE, 0.6), MIST))):
        x0 = k * 12
        c.rect(x0, 0, 12, 13, fill)
        c.frame(x0, 0, 12, 13, INK)
        c.rect(x0 + 1, 1 if k != 2 else 11, 10, 1, edge)
    save(c, "button_basic")

    c = Canvas(128, 32)  # four 32 x 32 cursors: pointer, hand, target, wait
    for y in range(14):
        c.rect(2, 2 + y, max(1, y // 2 + 1), 1, BONE)
    c.line(2, 2, 2, 16, INK)
    c.line(2, 2, 11, 11, INK)
    c.disc(32 + 12, 14, 6, BONE)
    c.rect(32 + 10, 4, 4, 8, BONE)
    c.frame(64 + 6, 6, 20, 20, EMBER)
    c.rect(64 + 15, 2, 2, 28, EMBER)
    c.rect(64 + 2, 15, 28, 2, EMBER)
    c.disc(96 + 16, 16, 9, AMBER)
    c.disc(96 + 16, 16, 6, NIGHT)
    c.rect(96 + 15, 10, 2, 7, BONE)
    save(c, "cursors")

    c = Canvas(8, 8)
    c.frame(0, 0, 8, 8, AMBER)
    for x, y in ((0, 0), (7, 0), (0, 7), (7, 7)):
        c.set(x, y, (0, 0, 0, 0))
    save(c, "tile_indicator_small")

    c = Canvas(16, 16)  # the coins row of the item lists: a pile of gold pieces
    for x0, y0 in ((2, 10), (8, 11), (5, 7), (9, 5)):
        c.rect(x0, y0 + 1, 6, 2, shade(AMBER, 0.6))  # the coin's edge
        c.rect(x0, y0, 6, 2, AMBER)
        c.rect(x0 + 1, y0 - 1, 4, 1, AMBER)
        c.set(x0 + 1, y0, shade(AMBER, 1.3))
        c.set(x0 + 2, y0 - 1, shade(AMBER, 1.3))
    outline(c, 0, 0, 16)
    save(c, "coins")

    # The stat bars' frame and its backdrop, nine-sliced with insets left 10, top 5, right 16 and
    # bottom 5: a window over rows 3-8 where the fill shows, and a brass cap at the right end.
    frame, backdrop = stat_container_images()
    save(frame, "large_stat_container")
    save(backdrop, "large_stat_container_bg")
    # The fill (tinted with the stat's colour) and the trailing backing, nine-sliced with insets
    # left 2, top 2, right 5 and bottom 2; the right end is rounded.
    save(stat_bar_image((255, 255, 255), (214, 214, 214), (150, 150, 150)), "stat_bar_neutral")
    save(stat_bar_image((250, 240, 226), BONE, shade(BONE, 0.7)), "stat_bar_remains")

    for i in range(1, 17):
        save(menu_layer(i), "menu_layer_%d" % i)

    write_json({"images": dict(sorted(images.items()))}, "sprites", "interface", "images.manifest.json")


@step
def ability_sprites():
    images = {}

    def save(canvas, name):
        canvas.save(out("sprites", "abilities", name + ".png"))
        images[name + ".png"] = name

    c = Canvas(8, 8)
    c.disc(4, 4, 3, EMBER)
    c.disc(4, 4, 1.5, AMBER)
    save(c, "fire_bolt")
    c = Canvas(8, 8)
    c.line(0, 4, 7, 4, WOOD)
    c.set(7, 3, MIST)
    c.set(7, 5, MIST)
    c.set(0, 3, BONE)
    c.set(0, 5, BONE)
    save(c, "arrow")
    c = Canvas(16, 16)
    for k in range(12):
        c.set(2 + k, 13 - k - int(2 * math.sin(k / 11 * math.pi)), BONE)
    save(c, "slash")
    c = Canvas(8, 8)
    for x, y in ((4, 1), (1, 4), (6, 5), (3, 6)):
        c.set(x, y, MOSS)
        c.set(x, y - 1, shade(MOSS, 1.5))
    save(c, "heal_sparkle")
    write_json({"images": dict(sorted(images.items()))}, "sprites", "abilities", "images.manifest.json")


# ---- embedded static images -------------------------------------------------------------------


@step
def static_sprites():
    # The chest stands on one tile, as wide as it.
    c = Canvas(8, 8)
    c.rect(0, 3, 8, 5, WOOD)
    c.rect(0, 1, 8, 3, shade(WOOD, 1.2))
    c.frame(0, 1, 8, 7, shade(WOOD, 0.5))
    c.rect(3, 4, 2, 2, AMBER)
    c.save(out("sprites", "static", "test_chest.png"))
    c = Canvas(8, 8)
    c.disc(4, 5, 3, shade(WOOD, 1.1))
    c.rect(3, 1, 2, 2, shade(WOOD, 0.8))
    c.set(4, 5, AMBER)
    c.save(out("sprites", "static", "drops_loot_bag.png"))
    write_json({"images": {"drops_loot_bag.png": "drops_loot_bag", "test_chest.png": "test_chest"}},
               "sprites", "static", "images.manifest.json")


# ---- entity art sets (entities/, on disk) -------------------------------------------------------
#
# Each set is N.png, N.atlas.json (one row per animation, one cell per frame) and N.anim.json.
# Actors hold idle, walk, attack, cast, defend, dmg and die; "human" also has left and right
# variants of idle and walk for the directional player. The effect sheets (vfx_*) are sets too.

ACTOR_ANIMATIONS = [("idle", 4, 0.25), ("walk", 4, 0.12), ("attack", 4, 0.1), ("cast", 4, 0.12),
                    ("defend", 2, 0.2), ("dmg", 2, 0.1), ("die", 4, 0.15)]


def pose(anim, frame):
    """Offsets for a figure: (body bob, leg swing, arm reach, arm raise, lean, fallen)."""
    bob = (0, -1, 0, 0)[frame % 4] if anim in ("idle", "defend") else 0
    swing = (1, 0, -1, 0)[frame % 4] if anim == "walk" else 0
    reach = (0, 1, 3, 1)[frame % 4] if anim == "attack" else 0
    raise_ = (1, 2, 3, 2)[frame % 4] if anim == "cast" else 0
    lean = -1 if anim == "dmg" else 0
    fallen = frame if anim == "die" else 0
    return bob, swing, reach, raise_, lean, fallen


def humanoid(c, x0, y0, size, anim, frame, skin, cloth, accent, weapon=None, horns=False, robe=False):
    s = size / 16.0
    bob, swing, reach, raise_, lean, fallen = pose(anim, frame)
    if fallen >= 2:
        # Lying on the ground.
        c.rect(x0 + int(2 * s), y0 + int(12 * s), int(12 * s), int(3 * s), cloth)
        c.disc(x0 + 13 * s, y0 + 12.5 * s, 2 * s, skin)
        if fallen == 3:
            c.rect(x0 + int(4 * s), y0 + int(15 * s), int(8 * s), 1, shade(BLOOD, 0.8))
        return
    tilt = fallen
    cx = x0 + 8 * s + lean + tilt
    top = y0 + 2 * s + bob + tilt * 2
    c.disc(cx, top + 2.5 * s, 2.5 * s, skin)  # head
    if horns:
        c.set(int(cx - 2 * s), int(top), BONE)
        c.set(int(cx + 2 * s), int(top), BONE)
    c.set(int(cx + 1 * s), int(top + 2 * s), INK)
    body_w, body_h = int(6 * s), int(6 * s)
    c.rect(int(cx - 3 * s), int(top + 5 * s), body_w, body_h, cloth)
    c.rect(int(cx - 3 * s), int(top + 8 * s), body_w, max(1, int(s)), accent)
    if robe:
        c.rect(int(cx - 3.5 * s), int(top + 10 * s), int(7 * s), int(3 * s), cloth)
    else:
        c.rect(int(cx - 2 * s + swing), int(top + 11 * s), max(1, int(2 * s)), int(3 * s), shade(cloth, 0.6))
        c.rect(int(cx + 1 * s - swing), int(top + 11 * s), max(1, int(2 * s)), int(3 * s), shade(cloth, 0.6))
    arm_y = int(top + 6 * s - raise_)
    c.rect(int(cx + 3 * s), arm_y, max(1, int(1 * s)) + reach, max(1, int(1 * s)), skin)
    c.rect(int(cx - 4 * s), int(top + 6 * s - raise_), max(1, int(1 * s)), max(1, int(3 * s)), skin)
    if weapon:
        wx = int(cx + 4 * s) + reach
        c.line(wx, arm_y, wx + int(3 * s), arm_y - int(4 * s), weapon)
    if anim == "defend":
        c.rect(int(cx + 3 * s), int(top + 5 * s), max(2, int(2 * s)), int(5 * s), shade(STONE, 1.2))
    if anim == "cast":
        c.disc(cx - 4 * s, top + 4 * s - raise_, 1 + raise_ * 0.5, AMBER)
    if anim == "dmg" and frame % 2 == 0:
        # A flash of red over the body.
        c.rect(int(cx - 3 * s), int(top + 5 * s), body_w, body_h, shade(BLOOD, 1.2))


def beholder(c, x0, y0, size, anim, frame):
    bob, swing, reach, raise_, lean, fallen = pose(anim, frame)
    cx, cy = x0 + size / 2 + lean, y0 + size / 2 + bob + fallen * 2
    r = size * 0.3 * (1.0 - fallen * 0.15)
    c.disc(cx, cy, r, shade(DUSK, 1.3) if anim != "dmg" or frame % 2 else BLOOD)
    for k in range(5):
        a = math.pi * (1.1 + k * 0.2)
        ex, ey = cx + math.cos(a) * (r + 3), cy + math.sin(a) * (r + 3)
        c.line(int(cx), int(cy), int(ex), int(ey), shade(DUSK, 1.0))
        c.disc(ex, ey, 1.2, BONE)
    c.disc(cx, cy, r * 0.45, BONE)
    c.disc(cx + reach * 0.5, cy, r * 0.22, EMBER if anim in ("attack", "cast") else INK)


def wolf(c, x0, y0, size, anim, frame):
    bob, swing, reach, raise_, lean, fallen = pose(anim, frame)
    s = size / 16.0
    if fallen >= 2:
        c.rect(x0 + int(2 * s), y0 + int(11 * s), int(11 * s), int(3 * s), STONE)
        return
    y = y0 + 7 * s + bob + fallen
    body = STONE if anim != "dmg" or frame % 2 else BLOOD
    c.rect(int(x0 + 3 * s + lean), int(y), int(9 * s), int(4 * s), body)
    c.disc(x0 + 12 * s + reach + lean, y, 2.2 * s, body)
    c.set(int(x0 + 13 * s + reach + lean), int(y - 1), AMBER)
    c.set(int(x0 + 12 * s + reach + lean), int(y - 3 * s), shade(STONE, 0.6))
    for k, lx in enumerate((4, 6, 9, 11)):
        d = swing if k % 2 else -swing
        c.rect(int(x0 + lx * s + d), int(y + 4 * s), 1, int(3 * s), shade(STONE, 0.7))
    c.line(int(x0 + 3 * s), int(y), int(x0 + 1 * s), int(y - 2 * s - raise_), shade(STONE, 0.8))


def flame(c, x0, y0, size, anim, frame):
    h = 5 + (0, 2, 1, 3)[frame % 4]
    c.disc(x0 + size / 2, y0 + size - 5, 4, EMBER)
    for k in range(h):
        w = max(1, int(4 - k * 0.5))
        c.rect(int(x0 + size / 2 - w / 2 + math.sin(k + frame) * 0.8), y0 + size - 6 - k, w, 1, EMBER if k < 3 else AMBER)
    c.disc(x0 + size / 2, y0 + size - 5, 2, AMBER)


# Effect sheets: short one-shot animations that abilities play on their target tiles ("play_vfx").
# Each is a set like an actor's, with the single animation "idle" of five frames (half a second).

EFFECT_ANIMATIONS = [("idle", 5, 0.1)]
FROST = (150, 206, 240)
VENOM = (120, 196, 72)
SPARK = (250, 236, 140)
HEAL = (156, 236, 170)


def effect_slash(c, x0, y0, size, anim, frame):
    # A bright arc sweeping from the upper right to the lower left, then fading to a thin line.
    reach = min(frame + 2, 5)
    width = (2, 2, 2, 1, 1)[frame]
    colour = (BONE, MOON, MOON, MIST, shade(MIST, 0.7))[frame]
    for k in range(reach * 3):
        t = k / 15.0
        a = math.pi * (1.75 - t)
        x = x0 + size / 2 + math.cos(a) * 6
        y = y0 + size / 2 - math.sin(a) * 6
        c.rect(int(x), int(y), width, width, colour)


def effect_fire(c, x0, y0, size, anim, frame):
    # Tongues of flame that flare and burn down.
    height = (4, 8, 10, 8, 4)[frame]
    for k, dx in enumerate((-4, 0, 4)):
        h = max(1, height - (k % 2) * 2)
        for j in range(h):
            w = max(1, 3 - j // 3)
            col = EMBER if j < h / 2 else AMBER
            c.rect(int(x0 + size / 2 + dx - w / 2 + math.sin(j + frame + k)), y0 + size - 2 - j, w, 1, col)
    c.rect(x0 + 2, y0 + size - 2, size - 4, 1, shade(EMBER, 0.7))


def effect_frost(c, x0, y0, size, anim, frame):
    # A six-pointed crystal that grows and glints.
    r = (2, 4, 6, 7, 7)[frame]
    cx, cy = x0 + size // 2, y0 + size // 2
    for k in range(6):
        a = k * math.pi / 3 + frame * 0.1
        c.line(cx, cy, int(cx + math.cos(a) * r), int(cy + math.sin(a) * r), FROST)
    c.disc(cx, cy, 1.5, MOON if frame % 2 else FROST)
    if frame >= 3:
        c.set(cx + r - 1, cy - 2, MOON)


def effect_poison(c, x0, y0, size, anim, frame):
    # Bubbles rising from a green pool.
    half = 6 - abs(2 - frame)
    for dy, w in enumerate((half - 2, half, half - 1)):
        c.rect(x0 + size // 2 - w, y0 + size - 4 + dy, 2 * w, 1, shade(VENOM, 0.6 if dy else 0.8))
    for k, (bx, speed) in enumerate(((5, 2), (8, 3), (11, 2))):
        y = y0 + size - 4 - frame * speed - k
        if y > y0 + 1:
            c.disc(x0 + bx, y, 1.2 if k != 1 else 1.6, VENOM)


def effect_spark(c, x0, y0, size, anim, frame):
    # A burst of short rays flickering outwards.
    cx, cy = x0 + size // 2, y0 + size // 2
    inner, outer = (0, 1, 3, 5, 6)[frame], (3, 5, 7, 8, 8)[frame]
    for k in range(8):
        a = k * math.pi / 4 + (frame % 2) * math.pi / 8
        c.line(int(cx + math.cos(a) * inner), int(cy + math.sin(a) * inner),
               int(cx + math.cos(a) * outer), int(cy + math.sin(a) * outer), SPARK if k % 2 else AMBER)
    if frame < 3:
        c.disc(cx, cy, 2 - frame * 0.5, MOON)


def effect_heal(c, x0, y0, size, anim, frame):
    # Soft crosses drifting upwards around a glow.
    c.disc(x0 + size / 2, y0 + size / 2 + 2, (3, 4, 5, 4, 3)[frame], shade(HEAL, 0.55))
    for k, (px, py) in enumerate(((4, 11), (11, 9), (8, 6))):
        y = y0 + py - frame - k
        x = x0 + px
        if y - 1 > y0:
            c.rect(x - 1, y, 3, 1, HEAL)
            c.rect(x, y - 1, 1, 3, HEAL)


EFFECTS = {
    "vfx_slash": effect_slash,
    "vfx_fire": effect_fire,
    "vfx_frost": effect_frost,
    "vfx_poison": effect_poison,
    "vfx_spark": effect_spark,
    "vfx_heal": effect_heal,
}


ENTITIES = {
    "human": dict(size=16, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, BONE, SKY, AMBER, weapon=MIST),
                  directional=True),
    "beholder": dict(size=32, draw=beholder),
    "trollest": dict(size=32, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, MOSS, shade(WOOD, 0.8), STONE,
                                                                   weapon=WOOD)),
    "swamp_orc_hunter": dict(size=16, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, shade(MOSS, 1.2), MARSH,
                                                                           WOOD, weapon=WOOD)),
    "swamp_orc_blade": dict(size=16, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, shade(MOSS, 1.2),
                                                                          shade(BLOOD, 0.7), STONE, weapon=MIST)),
    "orc_shaman": dict(size=16, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, shade(MOSS, 1.2), DUSK, BONE,
                                                                     robe=True),
                       casts=("cast_fire", "cast_ice", "cast_heal")),
    "wolf": dict(size=16, draw=wolf),
    "diablo": dict(size=32, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, BLOOD, shade(BLOOD, 0.6), EMBER,
                                                                 weapon=EMBER, horns=True)),
    "flame": dict(size=16, draw=flame, animations=[("idle", 4, 0.1), ("burn", 4, 0.08)]),
    "alchemist": dict(size=16, draw=lambda c, x, y, s, a, f: humanoid(c, x, y, s, a, f, BONE, shade(SKY, 0.6), MOSS,
                                                                    robe=True)),
}
ENTITIES.update({name: dict(size=16, draw=draw, animations=EFFECT_ANIMATIONS) for name, draw in EFFECTS.items()})


def entity_set(name, entry):
    size = entry["size"]
    animations = entry.get("animations", ACTOR_ANIMATIONS)
    rows = []  # (animation name, frames, seconds, mirrored)
    for anim, count, secs in animations:
        rows.append((anim, anim, count, secs, False))
        if entry.get("directional") and anim in ("idle", "walk"):
            rows.append((anim + "_right", anim, count, secs, False))
            rows.append((anim + "_left", anim, count, secs, True))
    # Named cast clips that the actor's spells ask for; drawn with the plain cast pose.
    for key in entry.get("casts", ()):
        rows.append((key, "cast", 4, 0.12, False))
    columns = max(r[2] for r in rows)
    sheet = Canvas(size * columns, size * len(rows))
    textures = []
    anim_file = {}
    for r, (key, anim, count, secs, mirrored) in enumerate(rows):
        frames = []
        for f in range(count):
            cell = Canvas(size, size)
            entry["draw"](cell, 0, 0, size, anim, f)
            sheet.blit(cell, f * size, r * size, flip_x=mirrored)
            frames.append(len(textures))
            textures.append({"min": [f * size, r * size], "max": [(f + 1) * size, (r + 1) * size]})
        anim_file[key] = {"frames": frames, "frame_secs": secs}
    sheet.save(out("entities", name + ".png"))
    write_layout({"size": [sheet.width, sheet.height], "textures": textures}, "entities", name + ".atlas.json")
    with open(out("entities", name + ".anim.json"), "w", encoding="utf-8") as f:
        f.write("{\n")
        items = list(anim_file.items())
        for i, (key, value) in enumerate(items):
            sep = "," if i + 1 < len(items) else ""
            f.write('  "%s": {"frames": %s, "frame_secs": %s}%s\n' % (key, json.dumps(value["frames"]),
                                                                    repr(value["frame_secs"]), sep))
        f.write("}\n")


@step
def entities():
    for name, entry in ENTITIES.items():
        entity_set(name, entry)
    write_json({"entities": list(ENTITIES.keys())}, "entities", "entities.json")


def check():
    """Draws everything into a scratch folder and compares it with the committed output."""
    import filecmp
    import tempfile
    global ASSETS
    committed = ASSETS
    with tempfile.TemporaryDirectory() as scratch:
        ASSETS = scratch
        for fn in STEPS:
            if fn.__name__ != "fonts":  # copies of a system package, not drawn here
                fn()
        stale = []
        for folder, _, files in os.walk(scratch):
            for name in files:
                rel = os.path.relpath(os.path.join(folder, name), scratch)
                mine = os.path.join(committed, rel)
                if not os.path.exists(mine) or not filecmp.cmp(mine, os.path.join(folder, name), shallow=False):
                    stale.append(rel)
        ASSETS = committed
    for rel in sorted(stale):
        print("out of date: assets/" + rel + " (run tools/art/generate_assets.py and commit the output)")
    return 1 if stale else 0


def main():
    args = sys.argv[1:]
    if args == ["--check"]:
        sys.exit(check())
    only = set(args)
    for fn in STEPS:
        if not only or fn.__name__ in only:
            fn()


if __name__ == "__main__":
    main()
