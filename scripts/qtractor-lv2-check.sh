#!/usr/bin/env bash
# Spindrel's LV2 build in Qtractor 0.9.31 (Debian's qtractor), headless, held
# against spindrel-render. A manual check, like ardour-lv2-check.sh: it takes
# about two minutes and drives Qtractor's Export Tracks dialog by clicks at
# fixed places, so it is in neither CTest nor CI.
#
#   bash scripts/qtractor-lv2-check.sh
#
# A session of one audio track holding the test signal (scripts/lv2-hosts/signal.py,
# 10 s at 48 kHz, 120 BPM) as a clip, Spindrel at its defaults on the track,
# is exported (Track > Export Tracks > Audio, the Master bus, 32-bit float WAV)
# twice: over the session, from bar 1; and over a custom range from sample
# 126000 (5.25 quarter notes, part-way through a cycle) to the clip's end. The
# same session without Spindrel is exported over the same two ranges.
# Qtractor fades an export of its own accord: the clip's last block and last
# 32 frames, its first 32 frames when the export starts inside it (before the
# plug-ins), and the first period (after them); scripts/lv2-hosts/qtractor/fades.py
# models those fades and says where they are in Qtractor's source. For each range:
#  - the export without Spindrel must equal the signal with those fades, bit
#    for bit (so the model is Qtractor's, whatever Spindrel does);
#  - the export with Spindrel must equal spindrel-render --start (1:1, or 5.25)
#    on the signal with the clip's fades, with the first period's ramp put on
#    its output, bit for bit; and so must every gesture start, at the same sample.
#
# Needs qtractor, jackd2 (jackd, jack_lsp), xvfb, xdotool, gcc with ALSA's
# headers (libasound2-dev) and python3; without one it says so and exits 77.
# Also needs the built LV2 bundle and spindrel-render.
#
# Qtractor runs on a display of its own (Xvfb), a JACK server of its own (the
# dummy driver, 48 kHz, 1024-frame periods), in a throwaway HOME whose
# Qtractor.conf comes from scripts/lv2-hosts/qtractor/Qtractor.conf (the export
# format and range preset, so the dialog needs only the bus and OK). The
# machine needs no sound card: Qtractor opens no session without the ALSA
# sequencer (/dev/snd/seq), so alsa-seq-stub.c, built here and LD_PRELOADed,
# stands in for it (no MIDI flows; the audio is JACK's). Each export is a fresh
# Qtractor on a fresh copy of the session, stopped once the file is written.
#
# Environment: SPINDREL_LV2_FOLDER (the folder holding Spindrel.lv2, default
# build/Spindrel_artefacts/Release/LV2), SPINDREL_RENDER (default
# build/Tools/spindrel-render), SPINDREL_XVFB_DISPLAY (default :88).
#
# Exit status: 0 when every comparison holds bit for bit, 1 on a difference or
# a failure (one line says which), 77 when a tool is missing.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
here=scripts/lv2-hosts/qtractor
signal=scripts/lv2-hosts/signal.py
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
lv2_folder=${SPINDREL_LV2_FOLDER:-$PWD/build/Spindrel_artefacts/Release/LV2}
display=${SPINDREL_XVFB_DISPLAY:-:88}
rate=48000
period=1024
length=480000 # the clip, from the song's start: 10 s

say() { echo "qtractor-lv2: $*"; }
fail() { say "FAILED: $*"; exit 1; }

for tool in qtractor jackd jack_lsp Xvfb xdotool gcc python3; do
  command -v "$tool" >/dev/null || { say "skipped, $tool missing (apt-get install qtractor jackd2 xvfb xdotool gcc python3)"; exit 77; }
done
echo '#include <alsa/asoundlib.h>' | gcc -E -x c - >/dev/null 2>&1 \
  || { say "skipped, ALSA's headers missing (apt-get install libasound2-dev)"; exit 77; }
[ -x "$render" ] || fail "$render missing (bash scripts/build.sh)"
[ -f "$lv2_folder/Spindrel.lv2/manifest.ttl" ] || fail "no Spindrel.lv2 in $lv2_folder"
lv2_folder=$(cd "$lv2_folder" && pwd)
[ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ] \
  && fail "display $display is taken (SPINDREL_XVFB_DISPLAY picks another)"

scratch=$(mktemp -d)
xvfb_pid="" jackd_pid="" qtractor_pid=""
# Ends a process we started: politely, then for good after five seconds.
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  stop "$qtractor_pid"; stop "$jackd_pid"; stop "$xvfb_pid"
  rm -rf "$scratch"
}
trap cleanup EXIT
# The titles of the windows on our display, to say what holds Qtractor up.
windows() {
  xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w" 2>/dev/null; done \
    | sort -u | paste -sd, -
}
started=$(date +%s)

gcc -shared -fPIC -O2 -Wall -o "$scratch/alsa-seq-stub.so" "$here/alsa-seq-stub.c" || fail "the ALSA sequencer stub did not build"

# Everything Qtractor reads or writes of its own: in the scratch folder.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" \
       XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_CONFIG_HOME/rncbc.org" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# The build's bundle only, not an installed copy.
export LV2_PATH="$lv2_folder"

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start on $display: $(tail -n 1 "$scratch/xvfb.log")"
export DISPLAY=$display

export JACK_DEFAULT_SERVER=spindrel-qtractor-check-$$ JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r $rate -p $period > "$scratch/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 || fail "jackd did not start: $(tail -n 1 "$scratch/jackd.log")"

python3 "$signal" write "$scratch/input.wav" 0 $length $rate

# export_track KIND RANGE_TYPE START END OUT.wav: a fresh session (KIND wet,
# with Spindrel, or dry, without) exported by a fresh Qtractor over the session
# (RANGE_TYPE 0) or the custom range START..END (RANGE_TYPE 4), copied to OUT.wav.
export_track() {
  local kind=$1 type=$2 start=$3 end=$4 out=$5
  local dir="$scratch/$kind-$start" name="spindrel-$kind"
  mkdir -p "$dir" && cp "$scratch/input.wav" "$dir/"
  sed -e "s|@NAME@|$name|" -e "s|@DIRECTORY@|$dir|" -e "s|@CLIP_LENGTH@|$length|" "$here/session.qtr" > "$dir/$name.qtr"
  [ "$kind" = dry ] && sed -i '/<plugins>/,/<\/plugins>/c\   <plugins/>' "$dir/$name.qtr"
  sed -e "s|@RANGE_TYPE@|$type|" -e "s|@RANGE_START@|$start|" -e "s|@RANGE_END@|$end|" \
    "$here/Qtractor.conf" > "$XDG_CONFIG_HOME/rncbc.org/Qtractor.conf"

  LD_PRELOAD="$scratch/alsa-seq-stub.so" qtractor "$dir/$name.qtr" > "$scratch/qtractor-$kind-$start.log" 2>&1 &
  qtractor_pid=$!
  local window="" dialog="" _
  for _ in $(seq 60); do
    window=$(xdotool search --name "$name\\.qtr" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$qtractor_pid" 2>/dev/null || fail "Qtractor ended at start-up: $(tail -n 1 "$scratch/qtractor-$kind-$start.log")"
    sleep 0.5
  done
  [ -n "$window" ] || fail "no Qtractor window on $name.qtr within 30 s (windows open: $(windows))"
  # The session settles with JACK for about 3 s before it takes commands.
  sleep 6
  # Track > Export Tracks > Audio, by the menus' keys.
  xdotool windowfocus "$window"; sleep 0.5; xdotool key alt+t; sleep 0.7; xdotool key x; sleep 0.7; xdotool key a
  for _ in $(seq 20); do
    dialog=$(xdotool search --name "Export Audio Tracks" 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.5
  done
  [ -n "$dialog" ] || fail "Qtractor's Export Audio Tracks dialog did not open (windows open: $(windows))"
  sleep 1.5
  # The dialog's own layout at its default size: the Master bus in the list of
  # output buses, then OK. Format and range come from Qtractor.conf.
  xdotool mousemove --window "$dialog" 265 147 click 1; sleep 0.7
  xdotool mousemove --window "$dialog" 297 346 click 1
  for _ in $(seq 120); do
    xdotool search --name "Export Audio Tracks" > /dev/null 2>&1 || break
    sleep 0.5
  done
  sleep 1
  local exported
  exported=$(find "$dir" -maxdepth 1 -name '*.wav' ! -name input.wav | head -n 1)
  stop "$qtractor_pid"; qtractor_pid=""
  [ -n "$exported" ] || fail "Qtractor exported nothing from $name.qtr (the dialog's clicks missed? windows open: $(windows))"
  cp "$exported" "$out"
  say "exported $kind, $([ "$type" = 0 ] && echo "the session" || echo "samples $start..$end"): $(basename "$exported")"
}

export_track wet 0 0 0 "$scratch/qt-wet-0.wav"
export_track dry 0 0 0 "$scratch/qt-dry-0.wav"
export_track wet 4 126000 $length "$scratch/qt-wet-126000.wav"
export_track dry 4 126000 $length "$scratch/qt-dry-126000.wav"

reason=""
# check START RENDER_START [--in]: holds the two exports from song sample START
# against the model of Qtractor's fades and spindrel-render --start RENDER_START.
check() {
  local start=$1 at=$2 fade_in=${3:-} s="$scratch/$1" line
  echo "== from sample $start (spindrel-render --start $at)"
  python3 "$signal" write "$s-signal.wav" "$start" $((length - start)) $rate
  python3 "$here/fades.py" clip "$s-signal.wav" "$s-clip.wav" $period ${fade_in:+"$fade_in"} || { reason=${reason:-"fades.py failed"}; return; }
  python3 "$here/fades.py" monitor "$s-clip.wav" "$s-dry.wav" $period
  line=$(python3 "$signal" compare "$scratch/qt-dry-$start.wav" "$s-dry.wav"); local same=$?
  echo "without Spindrel, against the signal with Qtractor's fades: $line"
  if [ "$same" -ne 0 ]; then
    reason=${reason:-"from sample $start, Qtractor's export without Spindrel is not the signal with its fades ($line)"}
    return
  fi
  "$render" "$s-clip.wav" --bits 32f --start "$at" -o "$s-rendered.wav" -q || { reason=${reason:-"spindrel-render failed"}; return; }
  "$render" "$s-clip.wav" --bits 32f --start "$at" --set mix=0 -o "$s-rendered-dry.wav" -q || { reason=${reason:-"spindrel-render failed"}; return; }
  python3 "$here/fades.py" monitor "$s-rendered.wav" "$s-expected.wav" $period
  python3 "$here/fades.py" monitor "$s-rendered-dry.wav" "$s-expected-dry.wav" $period
  line=$(python3 "$signal" compare "$scratch/qt-wet-$start.wav" "$s-expected.wav") \
    || reason=${reason:-"from sample $start, Qtractor's export with Spindrel differs from spindrel-render --start $at ($line)"}
  echo "with Spindrel, against spindrel-render with Qtractor's fades: $line"
  line=$(python3 "$signal" gestures "$scratch/qt-wet-$start.wav" "$s-expected.wav" "$s-expected-dry.wav" 0) \
    || reason=${reason:-"from sample $start, the gestures differ from spindrel-render's ($line)"}
  echo "$line"
}
check 0 1:1
check 126000 5.25 --in

elapsed=$(( $(date +%s) - started ))
[ -z "$reason" ] || fail "$reason"
say "Qtractor's exports with Spindrel equal spindrel-render bit for bit after Qtractor's own fades, from bar 1 and from sample 126000 ($elapsed s)"
exit 0
