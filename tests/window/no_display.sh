#!/usr/bin/env bash
# A program started with DISPLAY naming no X server must say that it cannot open a window and
# exit with a non-zero status, instead of running invisibly.
# Usage: no_display.sh <program>
set -u
program=$(realpath "$1")
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
# A display number that no server answers on.
for n in $(seq 500 600); do
  [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || break
done
cd "$(dirname "$program")"
DISPLAY=":${n}" WAYLAND_DISPLAY= timeout 60 "$program" >"$workdir/out.log" 2>&1
code=$?
if [ "$code" = 124 ]; then
  echo "FAIL: still running after 60 s without a display"; cat "$workdir/out.log"; exit 1
fi
if [ "$code" = 0 ]; then
  echo "FAIL: exit status 0 without a display"; cat "$workdir/out.log"; exit 1
fi
if ! grep -q "Cannot open a window" "$workdir/out.log"; then
  echo "FAIL: no \"Cannot open a window\" message"; cat "$workdir/out.log"; exit 1
fi
grep "Cannot open a window" "$workdir/out.log"
echo "exit status $code: no-display test passed"
