#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, and stops the server afterwards. The
# server picks a free display number itself and says which once it accepts connections, so runs
# started side by side never race for a number and nothing waits on the clock. Exits 77 (skipped)
# only when Xvfb is not installed.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed; skipping"
  exit 77
fi
workdir=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
  rm -rf "$workdir"
}
trap cleanup EXIT
mkfifo "$workdir/display"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
server_pid=$!
# Ends with the number once the server is ready, or at end of file if it died first.
number=""
read -r -t 120 number <"$workdir/display"
if [ -z "$number" ] || ! kill -0 "$server_pid" 2>/dev/null; then
  echo "could not start Xvfb"
  cat "$workdir/xvfb.log"
  exit 1
fi
export DISPLAY=":${number}"
export SDL_AUDIODRIVER=dummy
"$@"
