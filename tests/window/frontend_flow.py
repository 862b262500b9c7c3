#!/usr/bin/env python3
"""The real game under Xvfb, from its first frame to the first level, and out through "Quit".

Usage: frontend_flow.py <duskmere> <x11_probe> <menu_layout_probe> <output folder>

Run 1 waits for the game to say (in its log) that it shows the splash, and looks for the splash
logo (a flat border around a centre that is not flat) while it does; once the game says it shows the
menu, for the menu (the background reaches the border, and the title and the buttons hold pixels of
the text colour). It moves the pointer onto "Start Game" and clicks with real X events, waits for
the game to say that the player stands on the level and for a frame unlike the menu, closes the
window and expects exit status 0 and the level's log lines. Run 2 clicks "Quit" and expects the game
to end by itself with status 0. Where to look and click comes from a headless run of the same build
(menu_layout_probe).

The helpers here are shared by the other flows. They wait on what the game reports: its log lines
(the milestones it writes at debug level: "Game state: MainMenu", "Player at rest on (x, y)" and
the like), the window that X reports, and only then on pixels of a state that stays on screen. A
wait has no deadline of its own that a slow machine could miss: HANG_GUARD only ends a run that
would otherwise hang. The one exception is the game's exit once it is asked to end, which a player
sits through: it fails past EXIT_LIMIT.
"""
import os
import re
import subprocess
import sys
import time

TEXT_COLOUR = "219,201,180"

# How long any wait may last before the run is given up as hung, seconds. Generous on purpose: a
# wait ends as soon as the game reports what is waited for, so only a broken run ever takes this.
HANG_GUARD = 240

# Where a click's hand goes right after the release, in pixels from the click: up and to the left, off
# the bars and grids at the bottom of the screen and onto the map.
MOVE_ON = ("-31", "-43")

# How long the game may take to end once asked to (its window closed, or "Quit"), seconds: unlike
# the waits above, this one is a time the player sits through, so a slow exit fails.
EXIT_LIMIT = 5


def fail(message, log=None):
    print("FAIL: " + message)
    if log:
        print(open(log, errors="replace").read()[-4000:])
    sys.exit(1)


def probe_lines(probe, what, args=()):
    """The tab-separated fields of each line a layout probe prints (the game's own log lines among them)."""
    out = subprocess.run([probe, *args], cwd=os.path.dirname(probe), capture_output=True, text=True,
                         timeout=HANG_GUARD)
    if out.returncode != 0:
        fail("the %s probe failed: " % what + out.stdout[-1500:] + out.stderr[-1500:])
    return [line.split("\t") for line in out.stdout.splitlines()]


def layout(probe):
    rects = {}
    for fields in probe_lines(probe, "layout"):
        if len(fields) != 5:
            continue  # the game's own log
        label, x, y, w, h = fields
        rects[label] = tuple(int(float(v)) for v in (x, y, w, h))
    for label in ("Duskmere", "Start Game", "Load Game", "Credits", "Quit"):
        if label not in rects:
            fail("the layout probe did not report " + label)
    return rects


class Game:
    def __init__(self, game, probe, folder, name):
        self.probe = probe
        self.folder = folder
        self.log = os.path.join(folder, name + ".log")
        self.process = subprocess.Popen([game], cwd=os.path.dirname(game), stdout=open(self.log, "w"),
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + HANG_GUARD
        while time.monotonic() < deadline:
            found = subprocess.run([probe, "wait", "Duskmere", "500"], capture_output=True, text=True)
            if found.returncode == 0:
                self.window = found.stdout.split()[0]
                return
            if self.process.poll() is not None:
                fail("the game ended without opening its window", self.log)
        fail("no window titled Duskmere after %d s" % HANG_GUARD, self.log)

    def log_text(self):
        return open(self.log, errors="replace").read()

    def mark(self):
        """A place in the log: waits after it see only what the game wrote later."""
        return len(self.log_text())

    def wait_log(self, pattern, since=0, what=None):
        """The first match of the regular expression `pattern` in the log after `since`, once the
        game has written it."""
        deadline = time.monotonic() + HANG_GUARD
        regex = re.compile(pattern)
        while True:
            found = regex.search(self.log_text(), since)
            if found:
                return found
            if self.process.poll() is not None:
                fail("the game ended while waiting for " + (what or pattern), self.log)
            if time.monotonic() > deadline:
                fail("the game did not report %s within %d s" % (what or pattern, HANG_GUARD), self.log)
            time.sleep(0.05)

    def wait_state(self, state, since=0):
        return self.wait_log(r"Game state: %s\n" % state, since, "the state " + state)

    def state(self):
        """The game state the log names last."""
        states = re.findall(r"Game state: (\w+)", self.log_text())
        return states[-1] if states else None

    def at_rest(self, since=0):
        """Waits until the game reports the player at rest on a tile after `since`: (x, y)."""
        found = self.wait_log(r"Player at rest on \((-?\d+), (-?\d+)\)", since, "the player at rest")
        return int(found.group(1)), int(found.group(2))

    def walk(self, point, tile, stop=None):
        """Clicks the window pixel `point` (x, y) on the map and waits until the game reports the
        player at rest on `tile` (x, y). With `stop` (a regular expression), a report of it first
        ends the wait instead; the match is returned either way."""
        since = self.mark()
        self.click((point[0], point[1], 1, 1))
        pattern = r"Player at rest on \(%d, %d\)\n" % tuple(tile)
        return self.wait_log(pattern + ("|" + stop if stop else ""), since, "the walk to %s" % (tile,))

    def turns(self):
        """How many turns have started, and whether the newest went to the player: combat names
        every other creature whose turn starts."""
        text = self.log_text()
        starts = re.findall(r"=== Starting turn for entity (\S+)", text)
        others = set(re.findall(r"Turn started for non-player entity: (\S+)", text))
        return len(starts), bool(starts) and starts[-1] not in others

    def players_turn(self):
        return self.turns()[1]

    def wait_players_turn(self, after=0):
        """Waits until the game reports that it awaits the player's input on a turn that starts after
        the first `after` turns, and that the combat-action bar has risen. Answers the number of
        turns started."""
        since = 0
        while True:
            awaited = self.wait_log(r"Awaiting the player's input\n", since, "the player's turn")
            text = self.log_text()[:awaited.end()]
            count = len(re.findall(r"=== Starting turn for entity", text))
            if count > after:
                break
            since = awaited.end()
        self.wait_log(r"Combat action bar risen\n", 0, "the combat-action bar risen")
        return count

    def hover(self, x, y, what="the tooltip"):
        """Rests the pointer on the window's pixel (x, y) until the game reports a tooltip faded in
        for what lies under it."""
        since = self.mark()
        self.point(x, y)
        return self.wait_log(r"Tooltip shown\n", since, what)

    def press(self, name, until, what=None):
        """Holds the key `name` down until the game reports `until` (a regular expression) in its log,
        so that the press reaches the game however slowly it runs."""
        since = self.mark()
        subprocess.run(["xdotool", "keydown", "--window", self.window, name], check=True)
        try:
            return self.wait_log(until, since, what)
        finally:
            subprocess.run(["xdotool", "keyup", "--window", self.window, name], check=True)

    def grab(self, name, rects=()):
        path = os.path.join(self.folder, name + ".png")
        args = [self.probe, "grab", self.window, path, TEXT_COLOUR] + ["%d,%d,%d,%d" % r for r in rects]
        out = subprocess.run(args, capture_output=True, text=True)
        if out.returncode != 0:
            return None
        facts = {"near": {}}
        for line in out.stdout.splitlines():
            words = line.split()
            if words[0] == "near":
                facts["near"][words[1]] = int(words[2])
            elif words[0] == "cells":
                facts["cells"] = [tuple(int(v) for v in cell.split(",")) for cell in words[1:]]
            else:
                facts[words[0]] = words[1]
        return facts

    def poll(self, what, test, seconds=HANG_GUARD, rects=()):
        """A fresh frame that passes `test`. Call it once the game has reported the state whose
        look is tested, so that the look stays on screen until a frame shows it; `seconds` is a
        floor under HANG_GUARD kept for older callers."""
        seconds = max(seconds, HANG_GUARD)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                fail("the game ended while waiting for " + what, self.log)
            facts = self.grab(what, rects)
            if facts and "cells" in facts and test(facts):
                return facts
            time.sleep(0.25)
        fail("no frame showed " + what + " within %d s" % seconds, self.log)

    def to_menu(self, rects):
        # The splash stands for seconds of the game's own time, fading in and out: it is looked for
        # while the game says it shows it.
        self.wait_state("Splash")
        while True:
            facts = self.grab("splash")
            if facts and "cells" in facts and facts["border"] == "flat" and facts["centre"] == "varied":
                break
            if self.state() != "Splash":
                fail("no frame showed the splash while the game was in it", self.log)
            if self.process.poll() is not None:
                fail("the game ended while waiting for the splash", self.log)
            time.sleep(0.05)
        boxes = [rects[k] for k in ("Duskmere", "Start Game", "Load Game", "Credits", "Quit")]

        def menu(f):
            return f["border"] == "varied" and all(f["near"]["%d,%d,%d,%d" % r] > 0 for r in boxes)

        self.wait_state("MainMenu")
        return self.poll("menu", menu, rects=boxes)

    def point(self, x, y):
        """Moves the pointer onto the window's pixel (x, y); X has moved it when this returns."""
        subprocess.run(["xdotool", "mousemove", "--sync", "--window", self.window, str(x), str(y)], check=True)

    def click(self, rect):
        """Clicks the middle of `rect` as a quick hand does: the pointer onto it, the button pressed
        and released, and the pointer moved on at once, all in one go, so that the motion after the
        release reaches the game in the same frame as the click. The click must count where it was
        made, not where the pointer went."""
        self.point(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        subprocess.run(["xdotool", "mousedown", "1", "mouseup", "1", "mousemove_relative", "--", *MOVE_ON],
                       check=True)

    def start_game(self, menu_rects, menu):
        """Clicks "Start Game" on the menu and waits until the player stands on the first level and a
        frame shows it."""
        since = self.mark()
        self.click(menu_rects["Start Game"])
        self.wait_state("InGame", since)
        tile = self.at_rest(since)
        self.poll("level", lambda f: unlike(f["cells"], menu["cells"]))
        return tile

    def close_window(self):
        """Closes the window as its close button would, and fails unless the game then exits cleanly."""
        subprocess.run([self.probe, "close", self.window], check=True)
        code = self.wait_exit("closing the window")
        if code != 0:
            fail("exit status %d after closing the window" % code, self.log)

    def wait_exit(self, after):
        """The game's exit status once it has ended on being asked to (`after` says how); fails when
        the exit took more than EXIT_LIMIT seconds."""
        asked = time.monotonic()
        try:
            code = self.process.wait(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the game is still running %d s after %s" % (HANG_GUARD, after), self.log)
        took = time.monotonic() - asked
        if took > EXIT_LIMIT:
            fail("the game took %.1f s to exit after %s (at most %d s)" % (took, after, EXIT_LIMIT), self.log)
        return code


def unlike(a, b):
    changed = sum(1 for p, q in zip(a, b) if sum(abs(x - y) for x, y in zip(p, q)) > 24)
    return changed > len(a) // 3


def main():
    game, probe, layout_probe, folder = (os.path.realpath(a) for a in sys.argv[1:5])
    os.makedirs(folder, exist_ok=True)
    rects = layout(layout_probe)

    run = Game(game, probe, folder, "start")
    menu = run.to_menu(rects)
    run.start_game(rects, menu)
    run.close_window()
    log = open(run.log, errors="replace").read()
    for line in ("Transitioning to next level: the_academy_of_tests_entrance", "static state transition: InGame"):
        if line not in log:
            fail("the log lacks \"%s\"" % line, run.log)

    run = Game(game, probe, folder, "quit")
    run.to_menu(rects)
    run.click(rects["Quit"])
    code = run.wait_exit("\"Quit\"")
    if code != 0:
        fail("exit status %d after \"Quit\"" % code, run.log)
    print("front-end flow passed")


if __name__ == "__main__":
    main()
