#!/usr/bin/env bash
# The real game under Xvfb: its window is titled "Duskmere" and is 1280x720, and closing it through
# the window manager protocol ends the process with exit status 0 within a few seconds.
# Usage: window_smoke.sh <duskmere executable> <x11_probe>
set -u
game=$(realpath "$1")
probe=$(realpath "$2")
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$(dirname "$game")"   # the game reads its assets folder from beside it
"$game" >"$workdir/out.log" 2>&1 &
pid=$!
found=""
for _ in $(seq 1 240); do
  found=$("$probe" wait Duskmere 500 2>/dev/null) && break
  found=""
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the game ended without opening a window titled Duskmere"; cat "$workdir/out.log"; exit 1
  fi
done
if [ -z "$found" ]; then
  echo "FAIL: no window titled Duskmere after 120 s"; cat "$workdir/out.log"; kill "$pid" 2>/dev/null; exit 1
fi
read -r win width height class <<<"$found"
echo "window $win ${width}x${height} class=$class"
status=0
if [ "$width" != 1280 ] || [ "$height" != 720 ]; then
  echo "FAIL: window is ${width}x${height}, expected 1280x720"; status=1
fi
# Running frames: the game reports the splash once its first frames have gone by.
for _ in $(seq 1 1200); do
  grep -q "Game state: Splash" "$workdir/out.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Game state: Splash" "$workdir/out.log"; then
  echo "FAIL: the game never reported its splash"; cat "$workdir/out.log"; kill "$pid" 2>/dev/null; exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the game ended before it was asked to"; cat "$workdir/out.log"; exit 1
fi
"$probe" close "$win"
closed_at=${EPOCHREALTIME//[.,]/}
# A player waits on the exit, so it fails past a few seconds; the longer guard only ends a game that
# would never exit.
exit_limit=5
for _ in $(seq 1 1200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the game is still running 120 s after its window was closed"; kill -9 "$pid"; exit 1
fi
took_ms=$(( (${EPOCHREALTIME//[.,]/} - closed_at) / 1000 ))
wait "$pid"
code=$?
echo "exited ${took_ms} ms after its window was closed"
if [ "$took_ms" -gt $((exit_limit * 1000)) ]; then
  echo "FAIL: the game took ${took_ms} ms to exit after its window was closed (at most ${exit_limit} s)"
  cat "$workdir/out.log"; exit 1
fi
if [ "$code" != 0 ]; then
  echo "FAIL: exit status $code"; cat "$workdir/out.log"; exit 1
fi
[ "$status" = 0 ] && echo "window smoke test passed"
exit "$status"
