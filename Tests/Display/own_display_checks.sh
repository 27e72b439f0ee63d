#!/usr/bin/env bash
# The runner that gives each window test a display of its own, and the window
# tests' own refusal of any other display:
#   own_display_checks.sh <run_on_own_display.sh> <a window test program>
# - without Xvfb the runner skips (77) with a message and runs nothing;
# - the program gets a display of its own, never the caller's, and the
#   runner hands back the program's exit status;
# - the server is gone when the program ends, and when the runner is stopped;
# - a window test program started outside the runner, with someone's display
#   or none (JUCE would then open :0), skips with 77 before opening anything.
set -uo pipefail

runner="$1"
windowTests="$2"
unset SPINDREL_XVFB
haveXvfb=1
command -v Xvfb >/dev/null 2>&1 || haveXvfb=0
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Without Xvfb.
output="$(SPINDREL_XVFB=/nonexistent/Xvfb "$runner" bash -c 'echo the program ran' 2>&1)"; status=$?
[ "$status" -eq 77 ] || fail "without Xvfb the runner exited $status, not 77 (skipped)"
grep -q '^SKIPPED: Xvfb is not installed' <<<"$output" || fail "without Xvfb the runner did not say why it skipped: $output"
grep -q 'the program ran' <<<"$output" && fail "without Xvfb the program ran anyway"

# A window test program outside the runner refuses to start, whatever display it is given.
for display in ":4242" ""; do
  output="$(env -u SPINDREL_OWN_DISPLAY DISPLAY="$display" "$windowTests" 2>&1)"; status=$?
  [ "$status" -eq 77 ] || fail "outside the runner with DISPLAY='$display' the window tests exited $status, not 77"
  grep -q '^SKIPPED: ' <<<"$output" || fail "outside the runner with DISPLAY='$display' the window tests did not say why they skipped"
  grep -q '\[ RUN\|tests ran' <<<"$output" && fail "outside the runner with DISPLAY='$display' the window tests ran"
done

if [ "$haveXvfb" -eq 0 ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "SKIPPED: Xvfb is not installed (scripts/setup.sh installs it), so the runner's own display was not checked"
  exit 77
fi

# With Xvfb: a display of its own, which answers, and the program's status comes back.
DISPLAY=:4242 SPINDREL_OWN_DISPLAY=:4242 "$runner" bash -c '
  echo "display=$DISPLAY own=$SPINDREL_OWN_DISPLAY"
  xdotool getdisplaygeometry || echo "no answer"
  exit 3' >"$scratch/run.log" 2>&1; status=$?
[ "$status" -eq 3 ] || fail "the runner exited $status, not the program's 3"
display="$(sed -n 's/^display=\(:[0-9]*\) .*/\1/p' "$scratch/run.log")"
[ -n "$display" ] || fail "the program got no display: $(cat "$scratch/run.log")"
[ "$display" != ":4242" ] || fail "the program got the caller's display"
grep -q "^display=$display own=$display\$" "$scratch/run.log" || fail "SPINDREL_OWN_DISPLAY is not the program's display: $(cat "$scratch/run.log")"
grep -q "no answer" "$scratch/run.log" && fail "the program's display did not answer"
number="${display#:}"
sleep 0.2
[ -e "/tmp/.X11-unix/X$number" ] && fail "the server on $display is still there after the program ended"

# Stopped while its program runs, the runner takes its server with it.
"$runner" bash -c 'echo "display=$DISPLAY"; sleep 60' >"$scratch/stopped.log" 2>&1 &
runnerPid=$!
for _ in $(seq 1 100); do grep -q '^display=' "$scratch/stopped.log" && break; sleep 0.1; done
number="$(sed -n 's/^display=:\([0-9]*\)$/\1/p' "$scratch/stopped.log")"
kill -TERM "$runnerPid" 2>/dev/null; wait "$runnerPid" 2>/dev/null
sleep 0.5
if [ -z "$number" ]; then
  fail "the stopped runner's program never started: $(cat "$scratch/stopped.log")"
elif [ -e "/tmp/.X11-unix/X$number" ]; then
  fail "the server on :$number outlived the runner that was stopped"
fi

[ "$failures" -eq 0 ] && echo "ok: the runner skips without Xvfb, gives each program a display of its own and takes it down; window tests refuse any other"
exit $(( failures > 0 ))
