#!/usr/bin/env python3
"""The transfer screen's tabs answer a real click, under Xvfb with real X input.

Usage: items_input_flow.py <duskmere> <x11_probe> <menu_layout_probe> <items_layout_probe> <output folder>

From the menu, "Start Game"; once the game reports the player on the first level, a click on the map
walks the player beside the chest (the game reports where the walk ends), and E, held until the game
reports the transfer screen open, opens it. The loot list's "All" tab is drawn in gold and its
"Materials" tab is not; a click on "Materials" must choose it (the game reports the tab) and turn it
gold and "All" not (tabs.png keeps that frame). Escape must close the screen, and closing the window
must end the game with status 0. Every wait is on what the game reports; every position comes from a
headless run of the same build.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import fail, layout  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402
from items_flow import PANEL_COLOUR, items_layout  # noqa: E402

# The chosen tab's gold, sRGB (0.976, 0.761, 0.169) in 8-bit channels.
GOLD = "249,194,43"


def main():
    game, probe, menu_probe, items_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = items_layout(items_probe)
    for label in ("loot_all_tab", "loot_materials_tab"):
        if label not in places:
            fail("the items layout probe did not report " + label)

    run = GalleryGame(game, probe, folder, "items_input")
    menu = run.to_menu(menu_rects)
    run.start_game(menu_rects, menu)

    fight = r"=== ENTERING COMBAT MODE ==="
    if run.walk(places["walk"], places["beside"], stop=fight).group(0) == fight:
        fail("a fight began on the walk to the chest", run.log)
    run.press("e", r"Transfer screen open\n", "the transfer screen")

    panels = [places["loot_panel"], places["player_panel"]]

    def shown(f):
        return all(f["near"][key_rect(p)] * 2 > p[2] * p[3] for p in panels)

    run.poll_colour("transfer", shown, 20, PANEL_COLOUR, panels)
    tabs = [places["loot_all_tab"], places["loot_materials_tab"]]
    all_tab, materials = (key_rect(t) for t in tabs)
    run.poll_colour("tabs_before", lambda f: f["near"][all_tab] > 0 and f["near"][materials] == 0, 10, GOLD,
                    tabs)
    since = run.mark()
    run.click(places["loot_materials_tab"])
    run.wait_log(r"Transfer screen tab 2\n", since, "the \"Materials\" tab chosen")
    run.poll_colour("tabs", lambda f: f["near"][materials] > 0 and f["near"][all_tab] == 0, 10, GOLD, tabs)

    run.press("Escape", r"Transfer screen closed\n", "the transfer screen closed")
    run.poll_colour("closed", lambda f: not shown(f), 10, PANEL_COLOUR, panels)

    run.close_window()
    print("items input flow passed")


if __name__ == "__main__":
    main()
