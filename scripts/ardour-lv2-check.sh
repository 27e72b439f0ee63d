#!/usr/bin/env bash
# Spindrel in Ardour 7 (Debian's ardour), headless: luasession with the
# "None (Dummy)" backend, or with JACK (a server of our own on JACK's dummy
# driver, whose ports have latency, so that Ardour runs the track ahead of the
# transport and pre-rolls before rolling). For each format (LV2 and VST3 by
# default) and period:
#  - an export of the test signal from bar 2 beat 2 (sample 120000 at 120 BPM),
#    held against spindrel-render --start 2:2 on the same signal (as exported
#    with Spindrel off), bit for bit after the renderer's 10 ms fade-in;
#  - the same from the session's start (bar 1), as the renderer starts there;
#  - rolling in real time from part-way through a cycle, a locate while
#    rolling, then a loop played three times, each stretch held against
#    spindrel-render --start at its song position (see compare-kept.py);
#  - with the Dummy backend, an export from bar 2 beat 2 with a tempo map of
#    three points off the bar lines (bar 2 beat 3 to 144 BPM, bar 3 beat 2 to
#    96, bar 4 beat 2 to 160; samples 144000, 204000 and 324000, inside the
#    periods), held against spindrel-render --tempo with the same map at
#    1-sample blocks, which hears each step at its very sample: as many
#    gestures, each starting within 1/480 of a quarter note (31 samples at
#    96 BPM) of the renderer's and none shorter by more (none cut into a dry
#    remainder; the one running at the step to 144 plays on at 120 BPM, the
#    longer). Not bit for bit: Ardour tells the plug-in of a point at its next
#    period, with a position rounded to 1/1920 of a quarter note, so the
#    gesture running at the point plays on at the old tempo and the boundaries
#    after it can lie a few samples off.
# Uses the installed plug-ins (~/.lv2, ~/.vst3: cmake --install build --component plugins)
# and build/Tools/spindrel-render. Prints the figures; exits 1 when any differ.
#
#   bash scripts/ardour-lv2-check.sh [FORMATS] [PERIODS] [BACKEND]    e.g. "LV2" "256 1024" jack
#
# BACKEND is dummy (the default) or jack (needs jackd2: jackd -d dummy -r 48000
# -p PERIOD, its ports' latency a period in and two out).
set -uo pipefail
cd "$(dirname "$0")/.."
formats=${1:-LV2 VST3}
periods=${2:-256 1024}
backend=${3:-dummy}
here=scripts/lv2-hosts
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
command -v ardour7-lua >/dev/null || { echo "ardour-check: ardour7-lua missing (apt-get install ardour)"; exit 2; }
[ -x "$render" ] || { echo "ardour-check: $render missing (bash scripts/build.sh --target spindrel-render)"; exit 2; }

case $backend in
  dummy) ;;
  jack) command -v jackd >/dev/null && command -v jack_lsp >/dev/null || { echo "ardour-check: jackd missing (apt-get install jackd2)"; exit 2; } ;;
  *) echo "ardour-check: no backend $backend (dummy or jack)"; exit 2 ;;
esac

scratch=$(mktemp -d)
jackd_pid=""
stop_jack() {
  [ -n "$jackd_pid" ] || return 0
  kill "$jackd_pid" 2>/dev/null
  for _ in $(seq 20); do kill -0 "$jackd_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$jackd_pid" 2>/dev/null
  wait "$jackd_pid" 2>/dev/null
  jackd_pid=""
}
trap 'stop_jack; rm -rf "$scratch"' EXIT
# A JACK server of our own for each period, so that nothing else on the machine
# meets it. Its client timeout is long: loading a session holds Ardour's
# process thread for longer than JACK's default allows.
start_jack() {
  export JACK_DEFAULT_SERVER=spindrel-ardour-check-$$ JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" -t 5000 -d dummy -r 48000 -p "$1" > "$scratch/jackd.log" 2>&1 &
  jackd_pid=$!
  for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && return 0; sleep 0.1; done
  echo "ardour-check: jackd did not start"; cat "$scratch/jackd.log"; return 1
}
# Our Lua DSP scripts and export preset, in an Ardour configuration of their own.
export XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here"/spindrel_check_signal.lua "$here"/spindrel_check_recorder.lua "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/spindrel-check.preset" "$XDG_CONFIG_HOME/ardour7/export/"

# Ardour's Lua cannot scan for plug-ins; its VST3 scanner fills the cache the session reads.
if [[ " $formats " == *" VST3 "* ]]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 300 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Spindrel.vst3"
fi

# Headless: JUCE in the plug-ins opens $DISPLAY (":0.0" when it is empty), and
# a program whose display goes away (another program's Xvfb) is ended with it.
export DISPLAY=:none
lua() { timeout 600 ardour7-lua "$@" 2>&1 | grep -v "Ignored format\|Falling back to Reasonable\|Butler drops\|queue call-slot"; }
# Runs a Lua script (after emptying FOLDER, unless it is -) until what it says holds MARK;
# sets $said. Ardour 7.3's luasession now and then ends in a crash of its own
# (heap corruption, with Ardour's own plug-ins in Spindrel's place too), mostly
# after its work is done, and with JACK it now and then garbles its requests to
# the server (two of its threads at once: jackd -v logs the timebase callback
# interleaved with a port's pretty name) and JACK drops it. A run that did not
# get its work done is taken again, up to three times.
said=""
lua_until() {
  local mark=$1 folder=$2; shift 2
  for attempt in 1 2 3; do
    [ "$folder" = - ] || { rm -rf "$folder"; mkdir -p "$folder"; }
    said=$(lua "$@")
    echo "$said"
    grep -q "$mark" <<< "$said" && return 0
    echo "ardour-check: Ardour's run $attempt failed"
  done
  return 1
}

status=0
length=384000
# Exports the signal from song sample $1 (bar:beat $2) through $format and
# holds it against the renderer.
export_from() {
  local start=$1 bar_beat=$2 folder="$dir/export-$1"
  echo "== Ardour ($backend), $format, period $period: export from $bar_beat"
  python3 "$here/signal.py" write "$scratch/in-$start.wav" "$start" $length
  CHECK_DIR="$folder" CHECK_FORMAT=$format CHECK_PERIOD=$period CHECK_START=$start CHECK_LENGTH=$length \
    lua_until "^exported" "$folder" "$here/ardour-export.lua" || { status=1; return; }
  # With JACK the export's first samples (the track's latency offset) are
  # played in Ardour's pre-roll, while the transport does not roll yet and the
  # Lua signal is silent: the input is the signal from there on, and the
  # renderer gets the input the plug-in had, as exported with Spindrel off.
  local offset
  offset=$(sed -n 's/^latency offset \([0-9]*\) samples$/\1/p' <<< "$said" | tail -n 1)
  offset=${offset:-0}
  echo -n "input (Spindrel off) against signal.py, from sample $offset: "
  python3 "$here/signal.py" compare "$folder"/dry/*.wav "$scratch/in-$start.wav" "$offset" || status=1
  echo -n "output against spindrel-render --start $bar_beat on that input: "
  "$render" "$folder"/dry/*.wav -o "$folder/rendered.wav" --bits 32f --bpm 120 --start "$bar_beat" -q
  # From 10 ms on: the renderer's fresh instance fades the effect in at its first
  # sample, Ardour's has been running since the session started.
  python3 "$here/signal.py" compare "$folder"/wet/*.wav "$folder/rendered.wav" 480 || status=1
}

# Ardour's tempo map for the tempo export, and the same steps for the renderer.
tempo_map=6:144,9:96,13:160 # quarter notes since the project start : BPM
tempo_seconds=0.5:144,1.75:96,4.25:160 # the same points, in seconds from sample 120000
export_with_tempo_map() {
  local folder="$dir/tempo" input="$scratch/in-120000.wav"
  echo "== Ardour ($backend), $format, period $period: export from bar 2 beat 2 with tempo points at $tempo_map"
  [ -f "$scratch/rendered-tempo.wav" ] || {
    "$render" "$input" -o "$scratch/rendered-tempo.wav" --bits 32f --bpm 120 --start 2:2 --block 1 --tempo $tempo_seconds -q
    "$render" "$input" -o "$scratch/rendered-tempo-dry.wav" --bits 32f --bpm 120 --start 2:2 --block 1 --tempo $tempo_seconds \
      --set mix=0 -q
  }
  CHECK_DIR="$folder" CHECK_FORMAT=$format CHECK_PERIOD=$period CHECK_START=120000 CHECK_LENGTH=$length CHECK_TEMPO=$tempo_map \
    lua_until "^exported" "$folder" "$here/ardour-export.lua" || { status=1; return; }
  echo -n "output against spindrel-render --tempo at 1-sample blocks: "
  python3 "$here/signal.py" gestures "$folder"/wet/*.wav "$scratch/rendered-tempo.wav" "$scratch/rendered-tempo-dry.wav" 31 || status=1
}

export CHECK_BACKEND=""
[ "$backend" = jack ] && CHECK_BACKEND=JACK
for period in $periods; do
  if [ "$backend" = jack ]; then start_jack "$period" || exit 1; fi
  for format in $formats; do
    dir="$scratch/$format-$period"; mkdir -p "$dir"
    export_from 120000 2:2
    # With JACK, Ardour's pre-roll from the session's start plays before 0.
    export_from 0 1:1
    [ "$backend" = dummy ] && export_with_tempo_map

    echo "== Ardour ($backend), $format, period $period: rolling from part-way through a cycle, a locate, a loop"
    export CHECK_DIR="$dir/rolling" CHECK_FORMAT=$format CHECK_PERIOD=$period CHECK_START=126000 CHECK_LOCATE=300000 \
           CHECK_PLAY_MS=2000 CHECK_LOOP_MS=3000
    CHECK_PHASE=setup lua_until "^set up" "$CHECK_DIR" "$here/ardour-rolling.lua" || status=1
    python3 "$here/add-loop.py" "$CHECK_DIR/session/check.ardour" 500000 560000
    CHECK_PHASE=play lua_until "^kept [1-9]" - "$here/ardour-rolling.lua" || status=1
    python3 "$here/compare-kept.py" "$CHECK_DIR/kept.bin" "$render" 120 || status=1
  done
  stop_jack
done
exit $status
