#!/usr/bin/env python3
"""Draws the game's shipped art and writes its manifests into assets/.

Run from anywhere: python3 tools/art/generate_assets.py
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


@step
def splash_logo():
    w, h = 160, 64
    c = Canvas(w, h)
    # A crescent moon over a marsh horizon, with a lantern glow.
    c.disc(80, 26, 18, BONE)
    c.disc(87, 21, 16, (0, 0, 0, 0))
    for x in range(w):
        y = 48 + int(3 * math.sin(x / 9.0))
        for yy in range(y, 56):
            c.set(x, yy, MARSH if (x + yy) % 5 else MOSS)
    c.disc(112, 44, 3, AMBER)
    c.set(112, 40, BONE)
    c.rect(20, 58, 120, 2, DUSK)
    c.save(out("splash_logo.png"))


@step
def fonts():
    # DejaVu (fonts-dejavu-core) under the names the game registers; its licence travels along.
    src = "/usr/share/fonts/truetype/dejavu"
    shutil.copyfile(os.path.join(src, "DejaVuSans.ttf"), out("fonts", "merlin.otf"))
    shutil.copyfile(os.path.join(src, "DejaVuSansMono.ttf"), out("fonts", "merlin-light.otf"))
    licence = "/usr/share/doc/fonts-dejavu-core/copyright"
    shutil.copyfile(licence, out("fonts", "LICENSE-DejaVu.txt"))


def main():
    only = set(sys.argv[1:])
    for fn in STEPS:
        if not only or fn.__name__ in only:
            fn()


if __name__ == "__main__":
    main()
