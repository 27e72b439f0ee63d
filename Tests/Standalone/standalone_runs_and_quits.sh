#!/usr/bin/env bash
# The Standalone starts on an X display, shows its window, keeps running, and
# exits with status 0 when asked to quit: once through its window's close
# request, once through Ctrl-C (SIGINT) as from a terminal. The close request
# is sent with Debian's own Python and its python3-xlib, whatever python3 is first on the PATH.
#   usage: standalone_runs_and_quits.sh <Standalone binary>
set -uo pipefail

app="$1"
here="$(cd "$(dirname "$0")" && pwd)"
runSeconds=3
skipStatus=77

# Only on a display of its own (Tests/Display/run_on_own_display.sh, which
# CTest runs it through): never on the desktop of whoever runs the tests.
if [ -z "${SPINDREL_OWN_DISPLAY:-}" ] || [ "${SPINDREL_OWN_DISPLAY}" != "${DISPLAY:-}" ]; then
  echo "SKIPPED: the Standalone test opens windows and runs only on a display of its own: run it with ctest"
  exit $skipStatus
fi
if ! command -v xdotool >/dev/null 2>&1; then
  echo "SKIPPED: xdotool is not installed (scripts/setup.sh installs it)"
  exit $skipStatus
fi
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo "FAILED: the display $DISPLAY given to this test does not answer"
  exit 1
fi

# The Standalone keeps its audio settings in ~/.config; a scratch home keeps
# the user's own settings out of the test and the test's out of them.
scratch="$(mktemp -d)"
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT

# Stands in for a window manager, so that the close request can be understood.
/usr/bin/python3 "$here/close_window.py" hold >"$scratch/holder.log" 2>&1 &
holder=$!
for _ in $(seq 1 50); do grep -q holding "$scratch/holder.log" && break; sleep 0.1; done

failures=0
fail() { echo "FAILED ($1): $2"; [ -f "$scratch/$1.log" ] && sed 's/^/    | /' "$scratch/$1.log"; failures=$((failures + 1)); }

run_once() {
  local how="$1" pid wid="" status
  HOME="$scratch" "$app" >"$scratch/$how.log" 2>&1 &
  pid=$!

  for _ in $(seq 1 200); do
    wid="$(xdotool search --onlyvisible --pid "$pid" --name '^Spindrel$' 2>/dev/null | head -n 1)"
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done

  if [ -z "$wid" ] && ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; status=$?
    fail "$how" "exited with status $status before showing a window named Spindrel"
    return
  fi

  if [ -z "$wid" ]; then
    fail "$how" "no visible window named Spindrel within 20 s"
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return
  fi

  sleep "$runSeconds"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; status=$?
    fail "$how" "quit on its own within $runSeconds s of showing its window (status $status)"
    return
  fi

  case "$how" in
    close-window) /usr/bin/python3 "$here/close_window.py" "$wid" || { fail "$how" "could not send the close request"; } ;;
    sigint) kill -INT "$pid" ;;
  esac

  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done

  if kill -0 "$pid" 2>/dev/null; then
    fail "$how" "still running 10 s after being asked to quit"
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return
  fi

  wait "$pid"; status=$?
  if [ "$status" -ne 0 ]; then
    fail "$how" "exit status $status, expected 0"
  else
    echo "ok ($how): window $wid shown for $runSeconds s, exited with status 0"
  fi
}

run_once close-window
run_once sigint

exit $(( failures > 0 ))
