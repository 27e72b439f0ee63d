#!/usr/bin/env bash
# Spindrel in Ardour 7 (Debian's ardour), headless: luasession with the
# "None (Dummy)" backend. For each format (LV2 and VST3 by default) and period:
#  - an export of the test signal from bar 2 beat 2 (sample 120000 at 120 BPM),
#    held against spindrel-render --start 2:2 on the same signal, bit for bit
#    after the renderer's 10 ms fade-in;
#  - rolling in real time from part-way through a cycle, a locate while
#    rolling, then a loop played three times, each stretch held against
#    spindrel-render --start at its song position (see compare-kept.py);
#  - an export from bar 2 beat 2 with a tempo map of three points off the bar
#    lines (bar 2 beat 3 to 144 BPM, bar 3 beat 2 to 96, bar 4 beat 2 to 160;
#    samples 144000, 204000 and 324000, inside the periods), held against
#    spindrel-render --tempo with the same map at 1-sample blocks, which hears
#    each step at its very sample: as many gestures, each starting within 1/480
#    of a quarter note (31 samples at 96 BPM) of the renderer's and none shorter
#    by more (none cut into a dry remainder; the one running at the step to 144
#    plays on at 120 BPM, the longer). Not bit for bit: Ardour tells the
#    plug-in of a point at its next period, with a position rounded to 1/1920
#    of a quarter note, so the gesture running at the point plays on at the old
#    tempo and the boundaries after it can lie a few samples off.
# Uses the installed plug-ins (~/.lv2, ~/.vst3: cmake --install build --component plugins)
# and build/Tools/spindrel-render. Prints the figures; exits 1 when any differ.
#
#   bash scripts/ardour-lv2-check.sh [FORMATS] [PERIODS]     e.g. "LV2" "256 1024"
set -uo pipefail
cd "$(dirname "$0")/.."
formats=${1:-LV2 VST3}
periods=${2:-256 1024}
here=scripts/lv2-hosts
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
command -v ardour7-lua >/dev/null || { echo "ardour-check: ardour7-lua missing (apt-get install ardour)"; exit 2; }
[ -x "$render" ] || { echo "ardour-check: $render missing (bash scripts/build.sh --target spindrel-render)"; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Our Lua DSP scripts and export preset, in an Ardour configuration of their own.
export XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here"/spindrel_check_signal.lua "$here"/spindrel_check_recorder.lua "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/spindrel-check.preset" "$XDG_CONFIG_HOME/ardour7/export/"

# Ardour's Lua cannot scan for plug-ins; its VST3 scanner fills the cache the session reads.
if [[ " $formats " == *" VST3 "* ]]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 300 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Spindrel.vst3"
fi

lua() { timeout 600 ardour7-lua "$@" 2>&1 | grep -v "Ignored format\|Falling back to Reasonable\|Butler drops\|queue call-slot"; }

status=0
start=120000 length=384000
python3 "$here/signal.py" write "$scratch/in.wav" $start $length
"$render" "$scratch/in.wav" -o "$scratch/rendered.wav" --bits 32f --bpm 120 --start 2:2 -q
tempo_map=6:144,9:96,13:160 # quarter notes since the project start : BPM
tempo_seconds=0.5:144,1.75:96,4.25:160 # the same points, in seconds from sample 120000
"$render" "$scratch/in.wav" -o "$scratch/rendered-tempo.wav" --bits 32f --bpm 120 --start 2:2 --block 1 --tempo $tempo_seconds -q
"$render" "$scratch/in.wav" -o "$scratch/rendered-tempo-dry.wav" --bits 32f --bpm 120 --start 2:2 --block 1 --tempo $tempo_seconds \
  --set mix=0 -q

for format in $formats; do
  for period in $periods; do
    dir="$scratch/$format-$period"; mkdir -p "$dir"
    echo "== Ardour, $format, period $period: export from bar 2 beat 2"
    CHECK_DIR="$dir/export" CHECK_FORMAT=$format CHECK_PERIOD=$period CHECK_START=$start CHECK_LENGTH=$length \
      lua "$here/ardour-export.lua"
    echo -n "input (Spindrel off) against signal.py: "
    python3 "$here/signal.py" compare "$dir"/export/dry/*.wav "$scratch/in.wav" || status=1
    echo -n "output against spindrel-render --start 2:2: "
    # From 10 ms on: the renderer's fresh instance fades the effect in at its first
    # sample, Ardour's has been running since the session started.
    python3 "$here/signal.py" compare "$dir"/export/wet/*.wav "$scratch/rendered.wav" 480 || status=1

    echo "== Ardour, $format, period $period: export from bar 2 beat 2 with tempo points at $tempo_map"
    CHECK_DIR="$dir/tempo" CHECK_FORMAT=$format CHECK_PERIOD=$period CHECK_START=$start CHECK_LENGTH=$length \
      CHECK_TEMPO=$tempo_map lua "$here/ardour-export.lua"
    echo -n "output against spindrel-render --tempo at 1-sample blocks: "
    python3 "$here/signal.py" gestures "$dir"/tempo/wet/*.wav "$scratch/rendered-tempo.wav" "$scratch/rendered-tempo-dry.wav" 31 || status=1

    echo "== Ardour, $format, period $period: rolling from part-way through a cycle, a locate, a loop"
    export CHECK_DIR="$dir/rolling" CHECK_FORMAT=$format CHECK_PERIOD=$period CHECK_START=126000 CHECK_LOCATE=300000 \
           CHECK_PLAY_MS=2000 CHECK_LOOP_MS=3000
    mkdir -p "$CHECK_DIR"
    CHECK_PHASE=setup lua "$here/ardour-rolling.lua"
    python3 "$here/add-loop.py" "$CHECK_DIR/session/check.ardour" 500000 560000
    CHECK_PHASE=play lua "$here/ardour-rolling.lua"
    python3 "$here/compare-kept.py" "$CHECK_DIR/kept.bin" "$render" 120 || status=1
  done
done
exit $status
