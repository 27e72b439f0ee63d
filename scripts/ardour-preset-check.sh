#!/usr/bin/env bash
# Spindrel's factory presets in Ardour 7 (Debian's ardour), headless: for each
# format, Ardour must offer every factory preset by name, loading one must
# sound exactly as spindrel-render --preset with it (an export from bar 2 beat
# 2, held against the renderer bit for bit after its 10 ms fade-in), and for
# the VST3 Ardour's own copy of the plug-in's values must follow the preset
# (the VST3 gets another factory preset first, so that any preset changes some).
#
# The VST3 is the case to watch. Ardour 7.3 holds a lock across loading a VST3
# state and takes the same lock in its restartComponent. JUCE 7.0.5's wrapper
# called restartComponent from inside setComponentState, so load_preset never
# returned, here as in Ardour's window (the menu froze Ardour until killed).
# cmake/patches/juce-vst3-deferred-report.patch makes that report come once
# the call has returned, from the plug-in's message thread (in this
# luasession, with no editor open, the plug-in's own JUCE thread, which waits
# for Ardour's lock), and setComponentState say it took the state, so that
# Ardour reads the new values itself before load_preset returns. A load that
# hangs again ends at the timeout as "not loaded", after the last line it
# printed (luasession's output is line-buffered for that).
#
# Uses the installed plug-ins and VST3 presets (~/.lv2, ~/.vst3, and
# ~/.vst3/presets/Tarnlow/Spindrel: bash scripts/main.sh installs them) and
# build/Tools/spindrel-render. Exits 1 when anything is missing or differs.
#
#   bash scripts/ardour-preset-check.sh [FORMATS] [PRESET]     e.g. "LV2" "Dotted Drag"
set -uo pipefail
cd "$(dirname "$0")/.."
formats=${1:-LV2 VST3}
preset=${2:-Dotted Drag}
here=scripts/lv2-hosts
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
command -v ardour7-lua >/dev/null || { echo "ardour-preset-check: ardour7-lua missing (apt-get install ardour)"; exit 2; }
[ -x "$render" ] || { echo "ardour-preset-check: $render missing (bash scripts/build.sh --target spindrel-render)"; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here"/spindrel_check_signal.lua "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/spindrel-check.preset" "$XDG_CONFIG_HOME/ardour7/export/"
if [[ " $formats " == *" VST3 "* ]]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 300 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Spindrel.vst3"
fi

start=120000 length=192000
python3 "$here/signal.py" write "$scratch/in.wav" $start $length
"$render" "$scratch/in.wav" -o "$scratch/rendered.wav" --bits 32f --bpm 120 --start 2:2 --preset "$preset" -q
expected=$("$render" --list | sed -n '/^Factory presets/,$p' | grep -E '^  [^ ]' | cut -c3-24 | sed 's/ *$//' | sort)
export CHECK_NAMES="$expected" CHECK_START=$start CHECK_LENGTH=$length

status=0
for format in $formats; do
  dir="$scratch/$format"; mkdir -p "$dir"
  load=$preset
  echo "== Ardour, $format"
  CHECK_DIR="$dir" CHECK_FORMAT=$format CHECK_PRESET="$load" timeout 600 stdbuf -oL -eL ardour7-lua "$here/ardour-presets.lua" > "$dir/log" 2>&1
  # luasession now and then aborts while closing, after its work is done: the
  # checks below look at what it printed and exported, not at its status.
  for kind in preset found; do
    listed=$(sed -n "s/^$kind: //p" "$dir/log" | sort)
    [ "$kind" = preset ] && what="in Ardour's plug-in list" || what="found by name on the instance"
    echo "$what: $(grep -c . <<<"$listed") presets: $(paste -sd, <<<"$listed" | sed 's/,/, /g')"
    [ "$listed" = "$expected" ] || { echo "  not the factory presets"; status=1; }
  done
  [ -n "$load" ] || continue
  grep -q "^loaded: $preset$" "$dir/log" || { echo "\"$preset\" not loaded:"; tail -5 "$dir/log"; status=1; continue; }
  if [ "$format" = VST3 ]; then
    learned=$(sed -n 's/^learned: //p' "$dir/log")
    echo "Ardour's own values: ${learned:-not read}: $(sed -n 's/^value: \(.*\) \(.*\) -> \(.*\)$/\1 \2 -> \3/p' "$dir/log" |
      awk '$2 != $4' | paste -sd, | sed 's/,/, /g')"
    [[ "$learned" =~ ^[1-9] ]] || { echo "  Ardour's values did not follow the preset"; status=1; }
  fi
  echo -n "\"$preset\" loaded, export against spindrel-render --preset: "
  python3 "$here/signal.py" compare "$dir"/wet/*.wav "$scratch/rendered.wav" 480 || status=1
done
exit $status
