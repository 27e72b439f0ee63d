#!/usr/bin/env bash
# Spindrel's LV2 build in jalv under a JACK server with the dummy backend (no
# sound card), with our own JACK client (jack-check-client) as timebase master
# giving bars and beats, playing the test signal and recording jalv's output.
#
#   bash scripts/jack-lv2-check.sh record [PERIOD]
#       rolls from part-way through a cycle (song sample 126000, 5.25 quarter
#       notes at 120 BPM) for 6 s, locating while rolling to sample 300000
#       after 3 s, and holds each stretch against spindrel-render --start at
#       its song position, bit for bit (compare-kept.py). Exit 1 when any differ.
#       A run with xruns is taken again (up to four runs).
#   bash scripts/jack-lv2-check.sh xruns [SECONDS] [PERIODS]
#       counts the xruns JACK reports while rolling for SECONDS (default 60)
#       at each period (default "64 1024"), with Spindrel in jalv and with no
#       plug-in on the same server.
#
# Needs jackd2 and jalv (Debian; scripts/setup.sh installs them), the built LV2
# bundle, spindrel-render and jack-check-client (all in build/, or where
# SPINDREL_LV2_FOLDER, SPINDREL_RENDER and SPINDREL_JACK_CLIENT say). Without
# jackd or jalv it says so and exits 77, which CTest counts as skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:-record}
uri=https://tarnlow.com/plugins/spindrel
client=${SPINDREL_JACK_CLIENT:-build/Tests/Lv2Host/jack-check-client}
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
for tool in jackd jalv jack_lsp; do
  command -v $tool >/dev/null || { echo "jack-check: skipped, $tool missing (apt-get install jackd2 jalv)"; exit 77; }
done
for built in "$client" "$render"; do
  [ -x "$built" ] || { echo "jack-check: $built missing (bash scripts/build.sh --target $(basename "$built"))"; exit 2; }
done

scratch=$(mktemp -d)
# A server of our own, so that nothing else on the machine meets it.
export JACK_DEFAULT_SERVER=spindrel-check-$$ JACK_NO_AUDIO_RESERVATION=1
# The build's bundle only, not an installed copy.
export LV2_PATH="${SPINDREL_LV2_FOLDER:-$PWD/build/Spindrel_artefacts/Release/LV2}"
jackd_pid="" jalv_pid=""
# Ends a process we started: politely, then for good after two seconds.
end() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
stop_all() {
  exec 3>&- 2>/dev/null
  end "$jalv_pid"; end "$jackd_pid"
  jalv_pid="" jackd_pid=""
}
trap 'stop_all; rm -rf "$scratch"' EXIT

start_jack() {
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$1" > "$scratch/jackd.log" 2>&1 &
  jackd_pid=$!
  for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && return 0; sleep 0.1; done
  echo "jack-check: jackd did not start"; cat "$scratch/jackd.log"; return 1
}

start_jalv() {
  # jalv reads commands from its standard input: keep it open until we stop.
  rm -f "$scratch/jalv.in"; mkfifo "$scratch/jalv.in"
  jalv -n spindrel -x "$uri" < "$scratch/jalv.in" > "$scratch/jalv.log" 2>&1 &
  jalv_pid=$!
  exec 3> "$scratch/jalv.in"
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q "^spindrel:audio_out_1" && return 0; sleep 0.1; done
  echo "jack-check: jalv did not start"; cat "$scratch/jalv.log"; return 1
}

case $mode in
  record)
    period=${2:-1024}
    # An xrun means some client missed a period: the recorder may keep a
    # period twice, or the plug-in may have been handed input the recorder
    # never saw, so nothing after it can be held bit for bit. A loaded machine
    # gets the odd xrun; take another run then, and only if every run had
    # one, hold just the stretches that began where we located.
    for attempt in 1 2 3 4; do
      start_jack "$period" && start_jalv || exit 1
      "$client" record spindrel 6 126000 3 300000 "$scratch/kept.bin" | tee "$scratch/client.log" || exit 1
      stop_all
      grep -q '; 0 xruns$' "$scratch/client.log" && break
      echo "jack-check: run $attempt had xruns"
    done
    starts=""
    grep -q '; 0 xruns$' "$scratch/client.log" || starts="126000,300000"
    python3 scripts/lv2-hosts/compare-kept.py "$scratch/kept.bin" "$render" 120 48000 2 $starts
    ;;
  xruns)
    seconds=${2:-60}
    for period in ${3:-64 1024}; do
      start_jack "$period" || exit 1
      "$client" xruns - "$seconds"
      start_jalv || exit 1
      "$client" xruns spindrel "$seconds"
      stop_all
    done
    ;;
  *) echo "usage: jack-lv2-check.sh record [PERIOD] | xruns [SECONDS] [PERIODS]"; exit 2 ;;
esac
