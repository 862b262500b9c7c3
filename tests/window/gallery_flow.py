#!/usr/bin/env python3
"""The debug gallery in the real game under Xvfb: F3 in the main menu, the pointer on a dummy,
Escape back to the menu, and closing the window.

Usage: gallery_flow.py <duskmere> <x11_probe> <menu_layout_probe> <gallery_layout_probe> <output folder>

After the menu shows, F3 must bring a frame mostly of the gallery's clear colour in which every
dummy's rectangle holds more than that colour. The pointer on the first dummy must cover the
tooltip's rectangle with the panel (three quarters of it at least), Escape must bring the menu back, and closing the window must
end the game with status 0. Where the dummies and the tooltip stand comes from a headless run of the
same build (gallery_layout_probe); the menu's rectangles from menu_layout_probe.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import HANG_GUARD, Game, fail, layout, probe_lines  # noqa: E402

# sRGB (0.72, 0.9, 0.75) in 8-bit channels.
GALLERY_CLEAR = "184,230,191"
WINDOW = (0, 0, 1280, 720)


def gallery_layout(probe):
    dummies, tooltip = [], None
    for fields in probe_lines(probe, "gallery layout"):
        if len(fields) == 6 and fields[0] == "dummy":
            dummies.append((fields[1], tuple(int(float(v)) for v in fields[2:])))
        elif len(fields) == 5 and fields[0] == "tooltip":
            tooltip = tuple(int(float(v)) for v in fields[1:])
    if not dummies or not tooltip:
        fail("the gallery layout probe reported no dummies or no tooltip")
    return dummies, tooltip


class GalleryGame(Game):
    """The front-end flow's game, with pixel counts near a colour of our choosing."""

    def poll_colour(self, what, test, seconds, colour, rects):
        """As `poll`, with pixel counts near `colour`; `seconds` is a floor under HANG_GUARD."""
        seconds = max(seconds, HANG_GUARD)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                fail("the game ended while waiting for " + what, self.log)
            path = os.path.join(self.folder, what + ".png")
            args = [self.probe, "grab", self.window, path, colour] + [key_rect(r) for r in rects]
            out = subprocess.run(args, capture_output=True, text=True)
            if out.returncode == 0:
                facts = {"near": {}}
                for line in out.stdout.splitlines():
                    words = line.split()
                    if words and words[0] == "near":
                        facts["near"][words[1]] = int(words[2])
                if len(facts["near"]) == len(rects) and test(facts):
                    return facts
            time.sleep(0.25)
        fail("no frame showed " + what + " within %d s" % seconds, self.log)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def key_rect(r):
    return "%d,%d,%d,%d" % r


def main():
    game, probe, menu_probe, gallery_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    dummies, tooltip = gallery_layout(gallery_probe)
    first = dummies[0][1]
    first_centre = (first[0] + first[2] // 2, first[1] + first[3] // 2)

    run = GalleryGame(game, probe, folder, "gallery")
    run.to_menu(menu_rects)
    # Without a window manager the keyboard follows the pointer: rest it on the window, clear of
    # every dummy and of the tooltip's place.
    run.point(1200, 660)
    run.press("F3", r"Game state: DebugGallery\n", "the gallery")
    watched = [WINDOW] + [r for _, r in dummies] + [tooltip]

    def near(facts, rect):
        return facts["near"][key_rect(rect)]

    def gallery(f):
        if near(f, WINDOW) * 2 <= WINDOW[2] * WINDOW[3]:
            return False
        # Every dummy shows its sprite: some of its cell, not all of it, is the clear colour.
        return all(0 < near(f, r) < r[2] * r[3] * 0.9 for _, r in dummies)

    shown = run.poll_colour("gallery", gallery, 30, GALLERY_CLEAR, watched)
    before = near(shown, tooltip)
    if before * 10 < tooltip[2] * tooltip[3] * 8:
        fail("the tooltip's place is covered before the pointer rests on a dummy (%d)" % before, run.log)

    run.point(*first_centre)
    run.poll_colour("tooltip", lambda f: near(f, tooltip) * 4 < tooltip[2] * tooltip[3], 15, GALLERY_CLEAR,
                    watched)

    run.point(1200, 660)
    run.press("Escape", r"Game state: MainMenu\n", "the menu again")
    boxes = [menu_rects[k] for k in ("Duskmere", "Start Game", "Load Game", "Credits", "Quit")]
    run.poll("menu again", lambda f: f["border"] == "varied" and all(f["near"][key_rect(r)] > 0 for r in boxes), 30,
             boxes)

    run.close_window()
    print("gallery flow passed")


if __name__ == "__main__":
    main()
