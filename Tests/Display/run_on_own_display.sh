#!/usr/bin/env bash
# Runs one test program on an X server of its own: a fresh Xvfb on a free
# display number, gone when the program ends. Tests that open windows never
# share a display with each other (keyboard focus is one per display, and a
# test that loses it to another test's window fails for no fault of the
# plug-in) and never open anything on the desktop of whoever runs them.
#   usage: run_on_own_display.sh <program> [arguments...]
# Exits 77 (CTest's skip code for these tests) with a message when there is
# no Xvfb to start; otherwise with the program's own status. SPINDREL_XVFB
# names another server binary (the runner's own test uses a missing one).
set -uo pipefail

skipStatus=77
xvfbBinary="${SPINDREL_XVFB:-Xvfb}"

if [ "$#" -lt 1 ]; then
  echo "usage: $0 <program> [arguments...]" >&2
  exit 2
fi

if ! command -v "$xvfbBinary" >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (scripts/setup.sh installs it); tests that open windows run only on a virtual display of their own"
  exit $skipStatus
fi

scratch="$(mktemp -d)"
xvfb=""
program=""
cleanUp() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanUp EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# -displayfd lets the server take the first free display number itself, so
# two of these starting at once cannot pick the same one.
"$xvfbBinary" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!

for _ in $(seq 1 200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done

number="$(tr -dc '0-9' <"$scratch/display")"
if [ -z "$number" ]; then
  echo "SKIPPED: Xvfb did not start within 10 s; its log:"
  sed 's/^/    | /' "$scratch/xvfb.log"
  exit $skipStatus
fi

# The display is ours alone: no cookie of the user's applies to it, and the
# programs learn from SPINDREL_OWN_DISPLAY that it is safe to open windows.
export DISPLAY=":$number"
export SPINDREL_OWN_DISPLAY="$DISPLAY"
unset XAUTHORITY WAYLAND_DISPLAY

"$@" &
program=$!
wait "$program"
status=$?
program=""
exit $status
