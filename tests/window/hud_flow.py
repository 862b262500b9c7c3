#!/usr/bin/env python3
"""The in-game HUD in the real game under Xvfb, driven with real X input.

Usage: hud_flow.py <duskmere> <x11_probe> <menu_layout_probe> <hud_layout_probe> <output folder>

From the menu, "Start Game": the stat bars' rectangle must not be flat. Real clicks on the map then
walk the player into a hostile's sight (each click once the game reports the player at rest) and the
fight begins. Once the game reports the player's turn and the combat-action bar risen, each of the
six buttons' rectangles must not be flat and must look unlike the same place before the fight.
"Sorcery" must bring the grid (its rectangle not flat and unlike before), the pointer on a castable
icon its tooltip; the icon's click brings the spell's markers (the game reports how many foes they
mark; with none in reach the player ends the turn and the goblins close in), and a click on the
foe's tile below a reticle (found by its colour) must cast the spell: its costs paid and its effect
shown, says the log, and the mana bar drawn lower. Closing the window must end the game with status
0. Every wait is on what the game reports; the rectangles, the clicks and the reticle's colour come
from a headless run of the same build (hud_layout_probe, menu_layout_probe).
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import HANG_GUARD, fail, layout, probe_lines, unlike  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402

BUTTONS = ("Move", "Attack", "Abilities", "Sorcery", "Items", "End Turn")


def hud_layout(probe, walk=False):
    """The probe's places. With `walk`, the fight is reached by clicks on the map ("walk": a list of
    (x, y, tile x, tile y), the window pixel to click and the tile the walk ends on) instead of key
    taps ("route")."""
    places = {"buttons": {}}
    for fields in probe_lines(probe, "HUD layout", ["walk"] if walk else []):
        if fields[0] == "bars" and len(fields) == 5:
            places["bars"] = tuple(int(float(v)) for v in fields[1:])
        elif fields[0] == "route" and len(fields) == 2:
            places["route"] = fields[1].split()
        elif fields[0] == "walk" and len(fields) == 5:
            places.setdefault("walk", []).append(tuple(int(float(v)) for v in fields[1:]))
        elif fields[0] == "button" and len(fields) == 6:
            places["buttons"][fields[1]] = tuple(int(float(v)) for v in fields[2:])
        elif fields[0] in ("grid", "icon", "tooltip", "mana") and len(fields) == 5:
            places[fields[0]] = tuple(int(float(v)) for v in fields[1:])
        elif fields[0] == "pick" and len(fields) == 3:
            places["pick"] = fields[1:]
        elif fields[0] == "reticle" and len(fields) == 5:
            places["reticle"] = (fields[1], int(float(fields[2])), int(float(fields[3])), int(float(fields[4])))
    if "bars" not in places or not places.get("walk" if walk else "route"):
        fail("the HUD layout probe reported no bars or no way into the fight")
    for label in BUTTONS:
        if label not in places["buttons"]:
            fail("the HUD layout probe did not report the button " + label)
    for label in ("grid", "icon", "tooltip", "pick", "reticle") + (("mana",) if walk else ()):
        if label not in places:
            fail("the HUD layout probe did not report " + label)
    return places


class HudGame(GalleryGame):
    def looks(self, what, rects):
        """Each rectangle's look in a fresh frame: (flat, its 4 x 4 cell colours)."""
        path = os.path.join(self.folder, what + ".png")
        out = subprocess.run([self.probe, "grab", self.window, path, "0,0,0"] + [key_rect(r) for r in rects],
                             capture_output=True, text=True)
        if out.returncode != 0:
            return None
        found = {}
        for line in out.stdout.splitlines():
            words = line.split()
            if words and words[0] == "rect":
                found[words[1]] = (words[2] == "flat", [tuple(int(v) for v in c.split(",")) for c in words[3:]])
        return found if len(found) == len(rects) else None

    def poll_looks(self, what, test, seconds, rects):
        """A fresh frame whose rectangles pass `test`; for a look the game has reported that it
        shows, so `seconds` is only a floor under HANG_GUARD."""
        seconds = max(seconds, HANG_GUARD)
        deadline = time.monotonic() + seconds
        last = None
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                fail("the game ended while waiting for " + what, self.log)
            last = self.looks(what, rects)
            if last and test(last):
                return last
            time.sleep(0.25)
        fail("no frame showed %s within %d s (last: %s)" % (what, seconds, last), self.log)

    def spots(self, what, colour):
        """The patches of `colour` in a fresh frame, largest first: (x, y, pixels)."""
        path = os.path.join(self.folder, what + ".png")
        out = subprocess.run([self.probe, "grab", self.window, path, "spots:" + colour], capture_output=True, text=True)
        found = []
        for line in out.stdout.splitlines():
            words = line.split()
            if words and words[0] == "spot":
                found.append(tuple(int(v) for v in words[1:4]))
        return sorted(found, key=lambda s: -s[2])

    def markers(self, since):
        """The skill markers the game reports laid out after `since`: (tiles, targets); (0, 0) when it
        reports that the spell has no valid targets."""
        found = self.wait_log(r"Skill markers on ([1-9]\d*) tile\(s\), (\d+) target\(s\)|"
                              r"Combat text \"No Valid Targets\"", since, "the spell's markers")
        if found.group(1) is None:
            return 0, 0
        return int(found.group(1)), int(found.group(2))


def changed(a, b):
    """Any of the 4 x 4 cells of a rectangle's look unlike the other's."""
    return any(sum(abs(x - y) for x, y in zip(p, q)) > 24 for p, q in zip(a, b))


def main():
    game, probe, menu_probe, hud_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = hud_layout(hud_probe, walk=True)
    buttons = [places["buttons"][label] for label in BUTTONS]

    run = HudGame(game, probe, folder, "hud")
    menu = run.to_menu(menu_rects)
    run.start_game(menu_rects, menu)
    bars = places["bars"]
    run.poll_looks("bars", lambda r: not r[key_rect(bars)][0], 15, [bars])

    # The player stands still at the start: this is the place of the bar before the fight.
    before = run.looks("before_fight", buttons)
    if not before:
        fail("no frame before the fight", run.log)
    fight = r"=== ENTERING COMBAT MODE ==="
    for x, y, tx, ty in places["walk"]:
        # Each walk ends at rest on its tile, or where the hostile sees the player.
        if run.walk((x, y), (tx, ty), stop=fight).group(0) == fight:
            break
    run.wait_log(fight, 0, "the fight")

    def bar_shown(r):
        for rect in buttons:
            flat, cells = r[key_rect(rect)]
            if flat or not unlike(cells, before[key_rect(rect)][1]):
                return False
        return True

    # The bar stays up for the whole fight, whoever's turn it is.
    turn = run.wait_players_turn(0)
    run.poll_looks("bar", bar_shown, 15, buttons)

    # "Sorcery" opens the spells' grid over the bar; the pointer on the picked icon shows its
    # tooltip where there was none; the icon's click brings the spell's markers: a reticle over each
    # foe in reach, found by its colour. With no foe in reach yet the player ends the turn, and the
    # goblins close in.
    grid, icon, tooltip = places["grid"], places["icon"], places["tooltip"]
    colour, dx, dy, tile = places["reticle"]
    found = []
    for _ in range(5):
        closed = run.looks("grid_closed", [grid])
        since = run.mark()
        run.click(places["buttons"]["Sorcery"])
        run.wait_log(r"Ability grid open\n", since, "the grid")
        run.poll_looks("grid", lambda r: not r[key_rect(grid)][0] and unlike(r[key_rect(grid)][1],
                                                                              closed[key_rect(grid)][1]), 15,
                       [grid])
        hidden = run.looks("tooltip_hidden", [tooltip])
        run.hover(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2, "the icon's tooltip")
        run.poll_looks("tooltip", lambda r: not r[key_rect(tooltip)][0] and unlike(r[key_rect(tooltip)][1],
                                                                                    hidden[key_rect(tooltip)][1]),
                       15, [tooltip])
        since = run.mark()
        run.click(icon)
        tiles, targets = run.markers(since)
        if targets:
            # The markers stay until the spell is cast or dropped: their reticle shows up in a frame.
            deadline = time.monotonic() + HANG_GUARD
            while not found and time.monotonic() < deadline:
                found = run.spots("markers", colour)
            break
        since = run.mark()
        run.click(places["buttons"]["End Turn"])
        turn = run.wait_players_turn(turn)
    if not found:
        fail("no reticle on screen after picking %s on five turns" % places["pick"][0], run.log)
    target = (found[0][0] + dx, found[0][1] + dy)
    mana = places["mana"]
    paid = run.looks("mana_before_cast", [mana])
    if not paid:
        fail("no frame of the mana bar", run.log)
    since = run.mark()
    run.click((target[0], target[1], 1, 1))
    run.wait_log(r"Applied costs for ability %s on caster" % re.escape(places["pick"][0]), since, "the cast")
    # The spell's effect is gone within half a second: the game's word for it is what counts. What
    # stays on screen is the cost, in the mana bar.
    run.wait_log(r"Effect '[^']*' shown", since, "the spell's effect")
    run.poll_looks("cost", lambda r: changed(r[key_rect(mana)][1], paid[key_rect(mana)][1]), 15, [mana])

    run.close_window()
    print("HUD flow passed")


if __name__ == "__main__":
    main()
