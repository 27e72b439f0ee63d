#!/usr/bin/env bash
# Spindrel's LV2 build in the hosts that know LV2 by its control ports only,
# against spindrel-render with the same settings (these hosts send no tempo or
# position: the plug-in's no-position rules, which the renderer follows at its
# default 120 BPM from the song's start).
#
#   bash scripts/lv2-control-hosts-check.sh lv2apply|ecasound|jalv
#
# lv2apply  renders the test signal with values given as -c SYMBOL VALUE;
# ecasound  renders it with -elv2:URI,values in the order of the input control ports;
#           both must equal spindrel-render --set ... bit for bit;
# jalv      (its console, under a JACK server with the dummy backend) sets
#           spindrel_mix and shows it back, then applies a factory preset by URI
#           and shows the preset's values.
#
# Needs the tool (lilv-utils, ecasound, jalv + jackd2), sox, the built LV2 bundle
# and spindrel-render (in build/, or where SPINDREL_LV2_FOLDER and SPINDREL_RENDER
# say). Without the tool it says so and exits 77, which CTest counts as skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
host=${1:?usage: lv2-control-hosts-check.sh lv2apply|ecasound|jalv}
uri=https://tarnlow.com/plugins/spindrel
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
export LV2_PATH="${SPINDREL_LV2_FOLDER:-$PWD/build/Spindrel_artefacts/Release/LV2}"

case "$host" in
  lv2apply) tools="lv2apply sox" ;;
  ecasound) tools="ecasound sox" ;;
  jalv) tools="jalv jackd jack_lsp" ;;
  *) echo "lv2-hosts: no such host check: $host"; exit 2 ;;
esac
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "lv2-hosts: skipped, $tool missing (bash scripts/setup.sh installs it)"; exit 77; }
done
[ -x "$render" ] || { echo "lv2-hosts: $render missing (bash scripts/build.sh)"; exit 2; }
[ -f "$LV2_PATH/Spindrel.lv2/manifest.ttl" ] || { echo "lv2-hosts: no Spindrel.lv2 in $LV2_PATH"; exit 2; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Three seconds of drums-and-bass-like material: a low sine under a pulse of noise bursts.
input="$scratch/in.wav"
sox -n -r 48000 -c 2 -b 32 -e floating-point "$scratch/bass.wav" synth 3 sine 55 sine 57 vol 0.4
sox -n -r 48000 -c 2 -b 32 -e floating-point "$scratch/hits.wav" synth 3 pinknoise tremolo 4 100 vol 0.3
sox -m "$scratch/bass.wav" "$scratch/hits.wav" -b 32 -e floating-point "$input"

# The settings every host gets: one of each kind (divisions other than the
# defaults, so that the first gesture shows whether Speed arrived in time;
# percentages; decibels).
settings=(speed=10 refresh=13 depth=80 shape=30 offset=20 slice=-25 input=3 mix=60 output=-2)
render_settings=()
for s in "${settings[@]}"; do render_settings+=(--set "$s"); done

compare() { # what, rendered by the host, rendered by spindrel-render
  if python3 scripts/lv2-hosts/signal.py compare "$2" "$3" > "$scratch/compare.txt"; then
    echo "lv2-hosts: $1 equals spindrel-render bit for bit"
    return 0
  fi
  echo "lv2-hosts: FAILED: $1 differs from spindrel-render"; cat "$scratch/compare.txt"
  return 1
}

case "$host" in
  lv2apply)
    # lv2apply runs the plug-in one sample at a time.
    arguments=()
    for s in "${settings[@]}"; do arguments+=(-c "spindrel_${s%%=*}" "${s#*=}"); done
    lv2apply -i "$input" -o "$scratch/lv2apply.wav" "${arguments[@]}" "$uri" > "$scratch/host.log" 2>&1 \
      || { echo "lv2-hosts: FAILED: lv2apply exited with $?"; cat "$scratch/host.log"; exit 1; }
    "$render" -q --bits 32f --block 1 "${render_settings[@]}" -o "$scratch/render.wav" "$input" || exit 1
    compare "lv2apply -c" "$scratch/lv2apply.wav" "$scratch/render.wav"
    ;;

  ecasound)
    # ecasound takes the values of the control ports in index order, the output
    # one (latency) included: latency, free-wheeling, enabled, ON, then the other
    # nine parameters. It does not read the ports' defaults: every value left
    # out is 0 (given none, the plug-in runs bypassed), so give all thirteen.
    values="0,0,1,1"
    for s in "${settings[@]}"; do values+=",${s#*=}"; done
    ecasound -q -b:1024 -f:f32_le,2,48000 -i "$input" -o "$scratch/ecasound.wav" "-elv2:$uri,$values" > "$scratch/host.log" 2>&1 \
      || { echo "lv2-hosts: FAILED: ecasound exited with $?"; cat "$scratch/host.log"; exit 1; }
    grep -qi "error\|unable" "$scratch/host.log" && { echo "lv2-hosts: FAILED: ecasound says"; cat "$scratch/host.log"; exit 1; }
    "$render" -q --bits 32f --block 1024 "${render_settings[@]}" -o "$scratch/render.wav" "$input" || exit 1
    compare "ecasound -elv2" "$scratch/ecasound.wav" "$scratch/render.wav"
    ;;

  jalv)
    export JACK_DEFAULT_SERVER=spindrel-hosts-$$ JACK_NO_AUDIO_RESERVATION=1
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$scratch/jackd.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
    jack_lsp > /dev/null 2>&1 || { echo "lv2-hosts: jackd did not start"; cat "$scratch/jackd.log"; exit 1; }

    # The console reads commands from standard input: set and show a value,
    # then list the presets (jalv loads them only then) and apply one.
    preset="$uri:preset-late-drop"
    mkfifo "$scratch/commands"
    jalv "$uri" < "$scratch/commands" > "$scratch/jalv.log" 2>&1 &
    pids+=($!)
    exec 3> "$scratch/commands"
    sleep 2
    printf 'spindrel_mix = 50\n' >&3; sleep 0.5
    printf 'controls\n' >&3; sleep 0.5
    printf 'presets\n' >&3; sleep 0.5
    printf 'preset %s\n' "$preset" >&3; sleep 1
    printf 'controls\n' >&3; sleep 0.5
    exec 3>&-
    sleep 0.5

    python3 scripts/lv2-hosts/jalv-console.py "$scratch/jalv.log" "$LV2_PATH/Spindrel.lv2/presets.ttl" "$preset"
    status=$?
    [ "$status" -eq 0 ] || { echo "--- jalv's output:"; cat "$scratch/jalv.log"; }
    exit "$status"
    ;;
esac
