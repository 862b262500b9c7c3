#!/usr/bin/env python3
"""The real game under Xvfb, from its first frame to the first level, and out through "Quit".

Usage: frontend_flow.py <duskmere> <x11_probe> <menu_layout_probe> <output folder>

Run 1 polls the window's pixels every 250 ms: first the splash logo (a flat border around a
centre that is not flat), then the menu (the background reaches the border, and the title and the
buttons hold pixels of the text colour). It moves the pointer onto "Start Game" and clicks with
real X events, waits for a frame unlike the menu, closes the window and expects exit status 0 and
the level's log lines. Run 2 clicks "Quit" and expects the game to end by itself with status 0.
Where to look and click comes from a headless run of the same build (menu_layout_probe).
"""
import os
import subprocess
import sys
import time

TEXT_COLOUR = "219,201,180"


def fail(message, log=None):
    print("FAIL: " + message)
    if log:
        print(open(log, errors="replace").read()[-4000:])
    sys.exit(1)


def layout(probe):
    out = subprocess.run([probe], cwd=os.path.dirname(probe), capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        fail("the layout probe failed: " + out.stderr[-2000:])
    rects = {}
    for line in out.stdout.splitlines():
        fields = line.split("\t")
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
        for _ in range(60):
            found = subprocess.run([probe, "wait", "Duskmere", "500"], capture_output=True, text=True)
            if found.returncode == 0:
                self.window = found.stdout.split()[0]
                return
            if self.process.poll() is not None:
                fail("the game ended without opening its window", self.log)
        fail("no window titled Duskmere after 30 s", self.log)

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

    def poll(self, what, test, seconds, rects=()):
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
        self.poll("splash", lambda f: f["border"] == "flat" and f["centre"] == "varied", 20)
        boxes = [rects[k] for k in ("Duskmere", "Start Game", "Load Game", "Credits", "Quit")]

        def menu(f):
            return f["border"] == "varied" and all(f["near"]["%d,%d,%d,%d" % r] > 0 for r in boxes)

        return self.poll("menu", menu, 60, boxes)

    def click(self, rect):
        x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y)], check=True)
        time.sleep(0.5)  # a few frames for the pointer to reach the game and the button
        subprocess.run(["xdotool", "click", "1"], check=True)

    def wait_exit(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the game is still running after %d s" % seconds, self.log)


def unlike(a, b):
    changed = sum(1 for p, q in zip(a, b) if sum(abs(x - y) for x, y in zip(p, q)) > 24)
    return changed > len(a) // 3


def main():
    game, probe, layout_probe, folder = (os.path.realpath(a) for a in sys.argv[1:5])
    os.makedirs(folder, exist_ok=True)
    rects = layout(layout_probe)

    run = Game(game, probe, folder, "start")
    menu = run.to_menu(rects)
    run.click(rects["Start Game"])
    run.poll("level", lambda f: unlike(f["cells"], menu["cells"]), 30)
    subprocess.run([probe, "close", run.window], check=True)
    code = run.wait_exit(15)
    if code != 0:
        fail("exit status %d after closing the window" % code, run.log)
    log = open(run.log, errors="replace").read()
    for line in ("Transitioning to next level: the_academy_of_tests_entrance", "static state transition: InGame"):
        if line not in log:
            fail("the log lacks \"%s\"" % line, run.log)

    run = Game(game, probe, folder, "quit")
    run.to_menu(rects)
    run.click(rects["Quit"])
    code = run.wait_exit(15)
    if code != 0:
        fail("exit status %d after \"Quit\"" % code, run.log)
    print("front-end flow passed")


if __name__ == "__main__":
    main()
