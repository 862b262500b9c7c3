#!/usr/bin/env python3
"""The item screens in the real game under Xvfb, driven with real X input.

Usage: items_flow.py <duskmere> <x11_probe> <menu_layout_probe> <items_layout_probe> <output folder>

From the menu, "Start Game"; once the game reports the player on the first level, a click on the map
walks the player beside the chest (the game reports where the walk ends), and E opens it:
transfer.png must show both panels (their background colour over most of each) and the titles "Loot"
and "Inventory" (pixels of the text colour). Escape closes it and I opens the inventory:
inventory.png must show its panel and title. Each key is held until the game reports the screen it
opens or closes. Closing the window must end the game with status 0. Every position comes from a
headless run of the same build (items_layout_probe, menu_layout_probe).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import TEXT_COLOUR, fail, layout, probe_lines  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402

# The house panel's background, sRGB (0.267, 0.141, 0.204) in 8-bit channels.
PANEL_COLOUR = "68,36,52"


def items_layout(probe):
    places = {}
    for fields in probe_lines(probe, "items layout"):
        if len(fields) == 3 and fields[0] in ("walk", "beside"):
            places[fields[0]] = tuple(int(float(v)) for v in fields[1:])
        elif len(fields) == 5:
            places[fields[0]] = tuple(int(float(v)) for v in fields[1:])
    for label in ("walk", "beside", "Loot", "Inventory", "loot_panel", "player_panel", "inventory_title", "inventory_panel"):
        if label not in places:
            fail("the items layout probe did not report " + label)
    return places


def key(window, name):
    subprocess.run(["xdotool", "keydown", "--window", window, name], check=True)
    time.sleep(0.15)
    subprocess.run(["xdotool", "keyup", "--window", window, name], check=True)


def main():
    game, probe, menu_probe, items_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = items_layout(items_probe)

    run = GalleryGame(game, probe, folder, "items")
    menu = run.to_menu(menu_rects)
    run.start_game(menu_rects, menu)

    x, y = places["walk"]
    since = run.mark()
    run.click((x, y, 1, 1))
    run.wait_log(r"Player at rest on \(%d, %d\)" % places["beside"], since, "the player beside the chest")
    run.press("e", r"Transfer screen open", "the transfer screen")

    def shows(panels, titles):
        def test(f):
            return all(f["near"][key_rect(p)] * 2 > p[2] * p[3] for p in panels)
        return test

    transfer_panels = [places["loot_panel"], places["player_panel"]]
    run.poll_colour("transfer_panels", shows(transfer_panels, ()), 20, PANEL_COLOUR, transfer_panels)
    titles = [places["Loot"], places["Inventory"]]
    facts = run.poll("transfer", lambda f: all(f["near"][key_rect(t)] > 0 for t in titles), 10, titles)
    if not facts:
        fail("no transfer screen titles", run.log)

    run.press("Escape", r"Transfer screen closed", "the transfer screen closed")
    run.press("i", r"Inventory screen open", "the inventory screen")
    inventory_panel = [places["inventory_panel"]]
    run.poll_colour("inventory_panel", shows(inventory_panel, ()), 20, PANEL_COLOUR, inventory_panel)
    title = [places["inventory_title"]]
    run.poll("inventory", lambda f: f["near"][key_rect(title[0])] > 0, 10, title)

    run.close_window()
    print("items flow passed")


if __name__ == "__main__":
    main()
