#!/usr/bin/env python3
"""A potion drunk in a fight, in the real game under Xvfb, driven with real X input.

Usage: potion_flow.py <duskmere> <x11_probe> <menu_layout_probe> <potion_layout_probe> <output folder>

From the menu, "Start Game"; once the game reports the player on the first level, a click on the map
walks the player beside the chest, and E (held until the game reports the transfer screen open)
opens it: the chest's panel must show. R takes all (the game reports two potions carried) and
Escape closes it. A click far east on the road walks the player into the goblins' sight, and the
fight begins. On the player's turn the pointer rests on "Items" until the game reports its tooltip,
which must show its text, and a click opens the grid; the pointer on the potion's icon brings its
tooltip, and the icon's click brings the potion's marker on the player's own tile. A click on the
player must drink the potion (said by the log: one consumed as its cast is accepted); drunk.png is
the frame after it. Closing the window must end the game with status 0. Every wait is on what the
game reports; every position comes from a headless run of the same build (potion_layout_probe,
menu_layout_probe).
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import TEXT_COLOUR, fail, layout, probe_lines  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402

# The house panel's background, sRGB (0.267, 0.141, 0.204) in 8-bit channels.
PANEL_COLOUR = "68,36,52"
DRUNK = "Consumed 1x 'minor_healing_potion' from"


def potion_layout(probe):
    places = {}
    for fields in probe_lines(probe, "potion layout"):
        if len(fields) in (3, 5) and fields[0] in ("chest", "beside", "fight", "self", "loot_panel", "items",
                                                   "items_tip", "icon", "icon_tip"):
            places[fields[0]] = tuple(int(float(v)) for v in fields[1:])
    for label in ("chest", "beside", "loot_panel", "fight", "items", "items_tip", "icon", "icon_tip", "self"):
        if label not in places:
            fail("the potion layout probe did not report " + label)
    return places


class PotionGame(GalleryGame):
    def tooltip_over(self, what, rect, tip):
        """Rests the pointer on `rect` until the game reports its tooltip, and waits for a frame in
        which the tooltip's text shows in `tip`."""
        self.hover(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2, what)
        self.poll_colour(what, lambda f: f["near"][key_rect(tip)] > 20, 20, TEXT_COLOUR, [tip])


def main():
    game, probe, menu_probe, potion_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = potion_layout(potion_probe)

    run = PotionGame(game, probe, folder, "potion")
    menu = run.to_menu(menu_rects)
    run.start_game(menu_rects, menu)

    # Beside the chest E opens it; R takes all and Escape closes it.
    fight = r"=== ENTERING COMBAT MODE ==="
    if run.walk(places["chest"], places["beside"], stop=fight).group(0) == fight:
        fail("a fight began on the walk to the chest", run.log)
    run.press("e", r"Transfer screen open\n", "the transfer screen")
    loot = places["loot_panel"]
    run.poll_colour("transfer", lambda f: f["near"][key_rect(loot)] * 2 > loot[2] * loot[3], 20, PANEL_COLOUR,
                    [loot])
    run.press("r", r"Player carries [^\n]*\b2x 'minor_healing_potion'", "the two potions taken")
    run.press("Escape", r"Transfer screen closed\n", "the transfer screen closed")

    since = run.mark()
    x, y = places["fight"]
    run.click((x, y, 1, 1))
    run.wait_log(fight, since, "the fight")
    run.wait_players_turn()

    # "Items", the potion's icon, and the player's own tile until the potion is drunk.
    run.tooltip_over("items_tip", places["items"], places["items_tip"])
    since = run.mark()
    run.click(places["items"])
    run.wait_log(r"Ability grid open\n", since, "the items' grid")
    run.tooltip_over("icon_tip", places["icon"], places["icon_tip"])
    since = run.mark()
    run.click(places["icon"])
    run.wait_log(r"Skill markers on 1 tile\(s\), 1 target\(s\)", since, "the potion's marker on the player")
    since = run.mark()
    x, y = places["self"]
    run.click((x, y, 1, 1))
    run.wait_log(re.escape(DRUNK), since, "the potion drunk")
    if not run.grab("drunk"):
        fail("no frame after the potion", run.log)

    run.close_window()
    print("potion flow passed")


if __name__ == "__main__":
    main()
