#!/usr/bin/env python3
"""A potion drunk in a fight, in the real game under Xvfb, driven with real X input.

Usage: potion_flow.py <duskmere> <x11_probe> <menu_layout_probe> <potion_layout_probe> <output folder>

From the menu, "Start Game"; once two frames in a row look alike, a click on the map walks the
player beside the chest, and E (pressed again until the chest's panel shows) opens it; R takes all
and Escape closes it. A click far east on the road walks the player into the goblins' sight, and
the fight begins (said by the log). On the player's turn (the log's newest turn start that combat
did not give to another creature) the pointer rests on "Items" until its tooltip shows, and a click
opens the grid; the pointer on the potion's icon brings its tooltip, and the icon's click brings the
potion's marker on the player's own tile. A click on the player must drink the potion (said by the
log: one consumed as its cast is accepted); drunk.png is the frame after it. Closing the window must
end the game with status 0. Every position comes from a headless run of the same build
(potion_layout_probe, menu_layout_probe).
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from frontend_flow import TEXT_COLOUR, fail, layout, unlike  # noqa: E402
from gallery_flow import GalleryGame, key_rect  # noqa: E402

# The house panel's background, sRGB (0.267, 0.141, 0.204) in 8-bit channels.
PANEL_COLOUR = "68,36,52"
DRUNK = "Consumed 1x 'minor_healing_potion' from"


def potion_layout(probe):
    out = subprocess.run([probe], cwd=os.path.dirname(probe), capture_output=True, text=True, timeout=240)
    if out.returncode != 0:
        fail("the potion layout probe failed: " + out.stdout[-1500:] + out.stderr[-1500:])
    places = {}
    for line in out.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) in (3, 5) and fields[0] in ("chest", "fight", "self", "loot_panel", "items", "items_tip",
                                                   "icon", "icon_tip"):
            places[fields[0]] = tuple(int(float(v)) for v in fields[1:])
    for label in ("chest", "loot_panel", "fight", "items", "items_tip", "icon", "icon_tip", "self"):
        if label not in places:
            fail("the potion layout probe did not report " + label)
    return places


class PotionGame(GalleryGame):
    def log_text(self):
        return open(self.log, errors="replace").read()

    def until(self, test, seconds):
        """Whether `test` comes true within `seconds`, asked every quarter second."""
        deadline = time.monotonic() + seconds
        while not test():
            if self.process.poll() is not None:
                fail("the game ended", self.log)
            if time.monotonic() > deadline:
                return False
            time.sleep(0.25)
        return True

    def near(self, what, colour, rect):
        """Pixels of `rect` near `colour` in a fresh frame."""
        path = os.path.join(self.folder, what + ".png")
        out = subprocess.run([self.probe, "grab", self.window, path, colour, key_rect(rect)], capture_output=True,
                             text=True)
        for line in out.stdout.splitlines():
            words = line.split()
            if len(words) == 3 and words[0] == "near":
                return int(words[2])
        return 0

    def settle(self, seconds):
        """Waits for a frame that looks like the one before it."""
        last = []

        def alike(f):
            done = bool(last) and not unlike(f["cells"], last[-1])
            last.append(f["cells"])
            return done

        self.poll("settled", alike, seconds)

    def players_turn(self):
        """Whether the newest turn went to the player: combat names every other creature whose turn
        starts."""
        text = self.log_text()
        starts = re.findall(r"=== Starting turn for entity (\S+)", text)
        others = set(re.findall(r"Turn started for non-player entity: (\S+)", text))
        return bool(starts) and starts[-1] not in others

    def wait_players_turn(self, seconds):
        """Seen for half a second, so that a turn start the log has not yet given to another creature
        does not count."""
        seen = [0]

        def twice():
            seen[0] = seen[0] + 1 if self.players_turn() else 0
            return seen[0] >= 3

        if not self.until(twice, seconds):
            fail("no turn of the player's within %d s" % seconds, self.log)

    def tooltip_over(self, what, rect, tip):
        """Rests the pointer on `rect` until the tooltip's text shows in `tip`."""
        x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y)], check=True)
        self.poll_colour(what, lambda f: f["near"][key_rect(tip)] > 20, 20, TEXT_COLOUR, [tip])


def key(window, name):
    subprocess.run(["xdotool", "keydown", "--window", window, name], check=True)
    time.sleep(0.15)
    subprocess.run(["xdotool", "keyup", "--window", window, name], check=True)


def main():
    game, probe, menu_probe, potion_probe, folder = (os.path.realpath(a) for a in sys.argv[1:6])
    os.makedirs(folder, exist_ok=True)
    menu_rects = layout(menu_probe)
    places = potion_layout(potion_probe)

    run = PotionGame(game, probe, folder, "potion")
    menu = run.to_menu(menu_rects)
    run.click(menu_rects["Start Game"])
    run.poll("level", lambda f: unlike(f["cells"], menu["cells"]), 30)
    run.settle(20)

    # Beside the chest E opens it once the walk there has ended; R takes all and Escape closes it.
    x, y = places["chest"]
    run.click((x, y, 1, 1))
    loot = places["loot_panel"]

    def chest_open():
        return run.near("transfer", PANEL_COLOUR, loot) * 2 > loot[2] * loot[3]

    for _ in range(20):
        key(run.window, "e")
        if run.until(chest_open, 1.5):
            break
    else:
        fail("E opened no chest", run.log)
    key(run.window, "r")
    key(run.window, "Escape")
    if not run.until(lambda: not chest_open(), 20):
        fail("Escape did not close the chest", run.log)

    x, y = places["fight"]
    run.click((x, y, 1, 1))
    if not run.until(lambda: "=== ENTERING COMBAT MODE ===" in run.log_text(), 30):
        fail("the walk east started no fight", run.log)
    run.wait_players_turn(120)

    # "Items", the potion's icon, and the player's own tile until the potion is drunk.
    run.tooltip_over("items_tip", places["items"], places["items_tip"])
    run.click(places["items"])
    run.tooltip_over("icon_tip", places["icon"], places["icon_tip"])
    run.click(places["icon"])
    x, y = places["self"]
    for _ in range(10):
        run.click((x, y, 1, 1))
        if run.until(lambda: DRUNK in run.log_text(), 1.5):
            break
    else:
        fail("a click on the player drank no potion", run.log)
    if not run.grab("drunk"):
        fail("no frame after the potion", run.log)

    subprocess.run([probe, "close", run.window], check=True)
    code = run.wait_exit(15)
    if code != 0:
        fail("exit status %d after closing the window" % code, run.log)
    print("potion flow passed")


if __name__ == "__main__":
    main()
