#!/usr/bin/env python3
"""The transfer screen's tabs answer a real click, under Xvfb with real X input.

Usage: items_input_flow.py <duskmere> <x11_probe> <menu_layout_probe> <items_layout_probe> <output folder>

From the menu, "Start Game"; once the picture is at rest, a click on the map walks the player beside
the chest, and E (pressed again until the screen shows, so no fixed wait stands for the walk) opens
it. The loot list's "All"
tab is drawn in gold and its "Materials" tab is not; a click on "Materials" must turn it gold and
"All" not (tabs.png keeps that frame). Escape must close the screen, and closing the window must end
the game with status 0. Every position comes from a headless run of the same build.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import fail, layout, unlike  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402
from items_flow import PANEL_COLOUR, items_layout, key  # noqa: E402

# The chosen tab's gold, sRGB (0.976, 0.761, 0.169) in 8-bit channels.
GOLD = "249,194,43"


class InputGame(GalleryGame):
    def grab_colour(self, what, colour, rects):
        """One frame's pixel counts near `colour` in each rectangle, or None when no frame came."""
        path = os.path.join(self.folder, what + ".png")
        out = subprocess.run([self.probe, "grab", self.window, path, colour] + [key_rect(r) for r in rects],
                             capture_output=True, text=True)
        if out.returncode != 0:
            return None
        near = {w[1]: int(w[2]) for w in (line.split() for line in out.stdout.splitlines()) if w and w[0] == "near"}
        return {"near": near} if len(near) == len(rects) else None


def main():
    game, probe, menu_probe, items_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = items_layout(items_probe)
    for label in ("loot_all_tab", "loot_materials_tab"):
        if label not in places:
            fail("the items layout probe did not report " + label)

    run = InputGame(game, probe, folder, "items_input")
    menu = run.to_menu(menu_rects)
    run.click(menu_rects["Start Game"])
    level = run.poll("level", lambda f: unlike(f["cells"], menu["cells"]), 30)
    # The camera comes to rest on the player before the map is clicked where the probe saw it: a
    # click during the pan would walk elsewhere, perhaps into a goblin's sight.
    deadline = time.monotonic() + 30
    while True:
        now = run.grab("settled")
        if now and "cells" in now and not unlike(now["cells"], level["cells"]):
            break
        if time.monotonic() > deadline:
            fail("the level's picture never came to rest", run.log)
        level = now if now and "cells" in now else level
        time.sleep(0.25)

    x, y = places["walk"]
    panels = [places["loot_panel"], places["player_panel"]]

    def shown(f):
        return all(f["near"][key_rect(p)] * 2 > p[2] * p[3] for p in panels)

    # The map takes the click once the level is drawn; E opens the chest once the player is beside it.
    deadline = time.monotonic() + 40
    opened = None
    while opened is None and time.monotonic() < deadline:
        if "=== ENTERING COMBAT MODE ===" in open(run.log, errors="replace").read():
            fail("a fight began before the chest was opened", run.log)
        run.click((x, y, 1, 1))
        for _ in range(8):
            key(run.window, "e")
            facts = run.grab_colour("transfer", PANEL_COLOUR, panels)
            if facts and shown(facts):
                opened = facts
                break
    if opened is None:
        fail("E never opened the chest", run.log)

    tabs = [places["loot_all_tab"], places["loot_materials_tab"]]
    all_tab, materials = (key_rect(t) for t in tabs)
    run.poll_colour("tabs_before", lambda f: f["near"][all_tab] > 0 and f["near"][materials] == 0, 10, GOLD,
                    tabs)
    run.click(places["loot_materials_tab"])
    run.poll_colour("tabs", lambda f: f["near"][materials] > 0 and f["near"][all_tab] == 0, 10, GOLD, tabs)

    key(run.window, "Escape")
    run.poll_colour("closed", lambda f: not shown(f), 10, PANEL_COLOUR, panels)

    subprocess.run([probe, "close", run.window], check=True)
    code = run.wait_exit(15)
    if code != 0:
        fail("exit status %d after closing the window" % code, run.log)
    print("items input flow passed")


if __name__ == "__main__":
    main()
