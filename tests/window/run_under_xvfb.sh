#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server on a free display number, and stops the
# server afterwards. Exits 77 (skipped) only when Xvfb is not installed.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed; skipping"
  exit 77
fi
display=""
server_pid=""
for n in $(seq 90 190); do
  [ -e "/tmp/.X${n}-lock" ] && continue
  [ -e "/tmp/.X11-unix/X${n}" ] && continue
  Xvfb ":${n}" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
  server_pid=$!
  # Wait until the server answers (or died because another run took the number first).
  for _ in $(seq 1 100); do
    if ! kill -0 "$server_pid" 2>/dev/null; then server_pid=""; break; fi
    # The socket may belong to a server another run started on the same number: only ours counts.
    if [ -e "/tmp/.X11-unix/X${n}" ]; then sleep 0.2; kill -0 "$server_pid" 2>/dev/null && display=":${n}"; break; fi
    sleep 0.05
  done
  [ -n "$display" ] && break
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  server_pid=""
done
if [ -z "$display" ]; then
  echo "could not start Xvfb on any display"
  exit 1
fi
cleanup() { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
trap cleanup EXIT
export DISPLAY="$display"
export SDL_AUDIODRIVER=dummy
"$@"
