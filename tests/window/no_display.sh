#!/usr/bin/env bash
# A program started with DISPLAY naming no X server must say that it cannot open a window and
# exit with a non-zero status within a few seconds, instead of running invisibly.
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
# The player waits on the refusal, so it fails past a few seconds; the timeout only ends a program
# that would never exit.
exit_limit=5
started=${EPOCHREALTIME//[.,]/}
DISPLAY=":${n}" WAYLAND_DISPLAY= timeout 60 "$program" >"$workdir/out.log" 2>&1
code=$?
took_ms=$(( (${EPOCHREALTIME//[.,]/} - started) / 1000 ))
if [ "$code" = 124 ]; then
  echo "FAIL: still running after 60 s without a display"; cat "$workdir/out.log"; exit 1
fi
if [ "$took_ms" -gt $((exit_limit * 1000)) ]; then
  echo "FAIL: took ${took_ms} ms to exit without a display (at most ${exit_limit} s)"; cat "$workdir/out.log"; exit 1
fi
if [ "$code" = 0 ]; then
  echo "FAIL: exit status 0 without a display"; cat "$workdir/out.log"; exit 1
fi
if ! grep -q "Cannot open a window" "$workdir/out.log"; then
  echo "FAIL: no \"Cannot open a window\" message"; cat "$workdir/out.log"; exit 1
fi
grep "Cannot open a window" "$workdir/out.log"
echo "exit status $code: no-display test passed"
