#!/usr/bin/env python3
"""The in-game HUD in the real game under Xvfb, driven with real X input.

Usage: hud_flow.py <duskmere> <x11_probe> <menu_layout_probe> <hud_layout_probe> <output folder>

From the menu, "Start Game": the stat bars' rectangle must not be flat. Real key taps then walk the
player into a hostile's sight and the fight begins. On the player's turn (read from the game's log:
the newest turn start that combat did not give to another creature) each of the six combat-action
buttons' rectangles must not be flat and must look unlike the same place before the fight.
"Sorcery" must bring the grid (its rectangle not flat and unlike before), the pointer on a castable
icon its tooltip; the icon's click brings the spell's markers, and a click on the foe's tile below a
reticle (found by its colour) must cast the spell (its costs paid, says the log) and change the picture
there. Closing the window must end the game with status 0. The rectangles, the keys and the
reticle's colour come from a headless run of the same build (hud_layout_probe, menu_layout_probe).
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import fail, layout, unlike  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402

BUTTONS = ("Move", "Attack", "Abilities", "Sorcery", "Items", "End Turn")


def hud_layout(probe):
    out = subprocess.run([probe], cwd=os.path.dirname(probe), capture_output=True, text=True, timeout=240)
    if out.returncode != 0:
        fail("the HUD layout probe failed: " + out.stdout[-1500:] + out.stderr[-1500:])
    places = {"buttons": {}}
    for line in out.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "bars" and len(fields) == 5:
            places["bars"] = tuple(int(float(v)) for v in fields[1:])
        elif fields[0] == "route" and len(fields) == 2:
            places["route"] = fields[1].split()
        elif fields[0] == "button" and len(fields) == 6:
            places["buttons"][fields[1]] = tuple(int(float(v)) for v in fields[2:])
        elif fields[0] in ("grid", "icon", "tooltip") and len(fields) == 5:
            places[fields[0]] = tuple(int(float(v)) for v in fields[1:])
        elif fields[0] == "pick" and len(fields) == 3:
            places["pick"] = fields[1:]
        elif fields[0] == "reticle" and len(fields) == 5:
            places["reticle"] = (fields[1], int(float(fields[2])), int(float(fields[3])), int(float(fields[4])))
    if "bars" not in places or not places.get("route"):
        fail("the HUD layout probe reported no bars or no route")
    for label in BUTTONS:
        if label not in places["buttons"]:
            fail("the HUD layout probe did not report the button " + label)
    for label in ("grid", "icon", "tooltip", "pick", "reticle"):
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

    def log_text(self):
        return open(self.log, errors="replace").read()

    def turns(self):
        """How many turns have started, and whether the newest went to the player: combat names
        every other creature whose turn starts."""
        text = self.log_text()
        starts = re.findall(r"=== Starting turn for entity (\S+)", text)
        others = set(re.findall(r"Turn started for non-player entity: (\S+)", text))
        return len(starts), bool(starts) and starts[-1] not in others

    def players_turn(self):
        return self.turns()[1]

    def wait_players_turn(self, after):
        """Waits for a turn of the player's that starts after the first `after` turns; seen twice
        half a second apart, so that a turn start the log has not yet given to another creature does
        not count; then the bar's 1.25 s to rise. Answers the number of turns started."""
        deadline = time.monotonic() + 120
        seen = 0
        while seen < 2:
            if time.monotonic() > deadline:
                fail("no turn of the player's within 120 s", self.log)
            if self.process.poll() is not None:
                fail("the game ended during the fight", self.log)
            count, players = self.turns()
            seen = seen + 1 if players and count > after else 0
            time.sleep(0.5)
        time.sleep(1.5)
        return count


def tap(window, name):
    subprocess.run(["xdotool", "keydown", "--window", window, name], check=True)
    time.sleep(0.1)
    subprocess.run(["xdotool", "keyup", "--window", window, name], check=True)
    time.sleep(0.6)  # the step's 0.3 s and some frames to spare


def main():
    game, probe, menu_probe, hud_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = hud_layout(hud_probe)
    buttons = [places["buttons"][label] for label in BUTTONS]

    run = HudGame(game, probe, folder, "hud")
    menu = run.to_menu(menu_rects)
    run.click(menu_rects["Start Game"])
    run.poll("level", lambda f: unlike(f["cells"], menu["cells"]), 30)
    time.sleep(2.0)  # the level settles as it did in the probe
    bars = places["bars"]
    run.poll_looks("bars", lambda r: not r[key_rect(bars)][0], 15, [bars])

    before = run.looks("before_fight", buttons)
    if not before:
        fail("no frame before the fight", run.log)
    for key in places["route"]:
        # A loaded machine may run the game behind the taps: once the fight has begun, a late step
        # would spend the player's points.
        if "=== ENTERING COMBAT MODE ===" in run.log_text():
            break
        tap(run.window, key)
    deadline = time.monotonic() + 15
    while "=== ENTERING COMBAT MODE ===" not in run.log_text():
        if time.monotonic() > deadline:
            fail("the walk did not start a fight", run.log)
        time.sleep(0.25)

    def bar_shown(r):
        for rect in buttons:
            flat, cells = r[key_rect(rect)]
            if flat or not unlike(cells, before[key_rect(rect)][1]):
                return False
        return True

    # A step the game took late may still have ended the player's first turn: the next one serves.
    turn = 0
    for _ in range(3):
        turn = run.wait_players_turn(turn)
        run.poll_looks("bar", bar_shown, 15, buttons)
        if run.players_turn():
            break
    else:
        fail("the turn passed from the player before the bar was checked, three turns running", run.log)

    # "Sorcery" opens the spells' grid over the bar; the pointer on the picked icon shows its
    # tooltip where there was none; the icon's click brings the spell's markers: a reticle over each
    # foe in reach, found by its colour. With no foe in reach yet the player ends the turn, and the
    # goblins close in.
    grid, icon, tooltip = places["grid"], places["icon"], places["tooltip"]
    colour, dx, dy, tile = places["reticle"]
    found = []
    for _ in range(5):
        closed = run.looks("grid_closed", [grid])
        run.click(places["buttons"]["Sorcery"])
        run.poll_looks("grid", lambda r: not r[key_rect(grid)][0] and unlike(r[key_rect(grid)][1],
                                                                              closed[key_rect(grid)][1]), 15,
                       [grid])
        hidden = run.looks("tooltip_hidden", [tooltip])
        x, y = icon[0] + icon[2] // 2, icon[1] + icon[3] // 2
        subprocess.run(["xdotool", "mousemove", "--window", run.window, str(x), str(y)], check=True)
        run.poll_looks("tooltip", lambda r: not r[key_rect(tooltip)][0] and unlike(r[key_rect(tooltip)][1],
                                                                                    hidden[key_rect(tooltip)][1]),
                       15, [tooltip])
        run.click(icon)
        deadline = time.monotonic() + 5
        while not found and time.monotonic() < deadline:
            found = run.spots("markers", colour)
            time.sleep(0.25)
        if found:
            break
        run.click(places["buttons"]["End Turn"])
        turn = run.wait_players_turn(turn)
    if not found:
        fail("no reticle on screen after picking %s on five turns" % places["pick"][0], run.log)
    target = (found[0][0] + dx, found[0][1] + dy)
    box = (target[0] - tile, target[1] - tile, tile * 2, tile * 2)
    quiet = run.looks("target_before", [box])
    if not quiet:
        fail("no frame of the target", run.log)
    run.click((target[0], target[1], 1, 1))
    cast = "Applied costs for ability %s on caster" % places["pick"][0]
    deadline = time.monotonic() + 20
    while cast not in run.log_text():
        if time.monotonic() > deadline:
            fail("the click on the marked foe cast nothing", run.log)
        time.sleep(0.25)
    run.poll_looks("effect", lambda r: unlike(r[key_rect(box)][1], quiet[key_rect(box)][1]), 10, [box])

    subprocess.run([probe, "close", run.window], check=True)
    code = run.wait_exit(15)
    if code != 0:
        fail("exit status %d after closing the window" % code, run.log)
    print("HUD flow passed")


if __name__ == "__main__":
    main()
