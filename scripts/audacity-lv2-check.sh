#!/usr/bin/env bash
# Spindrel's LV2 build in Audacity 3.2 (Debian's audacity, which hosts LV2 but
# not VST3), headless under Xvfb, against spindrel-render with the same
# settings. Audacity sends no tempo or position, so the plug-in follows its
# no-position rules (120 BPM from the first sample), as the renderer does by
# default.
#
#   bash scripts/audacity-lv2-check.sh
#
# Audacity runs with a configuration of its own in a scratch HOME (nothing of
# the machine's Audacity settings is read or written):
#  - audacity.cfg enables mod-script-pipe (a module Audacity 3.2 loads only when
#    its /Module entry is 1 and /ModulePath, /ModuleDateTime match the file),
#    sets WAV export to 32-bit float and leaves out the start-up dialogs;
#  - LV2_PATH leads to the bundle; Audacity 3.2 validates plug-ins it has not
#    seen before by itself at start-up and registers those that load, enabled
#    (a first start does that alone, see below);
#  - pluginsettings.cfg holds the check's settings as a user preset of
#    Spindrel's, and Audacity's LV2 buffer size (the block Spindrel gets).
# Through the script pipes (/tmp/audacity_script_pipe.to/from.UID) it imports
# the test signal (48 kHz stereo float), selects it all, applies Spindrel with
# Use_Preset="User Preset:...", exports 32-bit float WAV and quits. The export
# must equal spindrel-render --block BLOCK --set ... bit for bit.
#
# Why a preset and not "Spindrel: Mix=60 ...": Audacity 3.2.4 reads an effect
# command's values through the effect's declared parameters
# (Effect::LoadSettingsFromString visits them), and an LV2 effect declares
# none, so the values are dropped without a word and the effect runs with its
# last settings: the defaults, in a fresh configuration. A user preset is read
# by LV2Effect::LoadSettings itself. Its keys are the ports' lv2:name, spaces
# written as underscores ("Free_Wheeling", "Mix"), and it must hold every input
# control port (JUCE's "Free Wheeling" and "Enabled" too), each inside the
# port's range; otherwise Audacity shows "Could not load settings" and runs the
# defaults. The preset is made from the bundle's own description (lv2info).
#
# Environment: SPINDREL_LV2_FOLDER (the folder holding Spindrel.lv2, default
# build/Spindrel_artefacts/Release/LV2), SPINDREL_RENDER (default
# build/Tools/spindrel-render), SPINDREL_AUDACITY_BLOCK (Audacity's LV2 buffer
# size, 8 to 1048576; default 8192, Audacity's own), SPINDREL_XVFB_DISPLAY
# (default :77).
#
# Exit status: 0 when Audacity's export equals the renderer's bit for bit, 1 on
# a difference or a failure (one line says which), 77 (skipped, for CTest)
# without audacity or Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
uri=https://tarnlow.com/plugins/spindrel
render=${SPINDREL_RENDER:-build/Tools/spindrel-render}
lv2_folder=${SPINDREL_LV2_FOLDER:-$PWD/build/Spindrel_artefacts/Release/LV2}
block=${SPINDREL_AUDACITY_BLOCK:-8192}
display=${SPINDREL_XVFB_DISPLAY:-:77}
preset_name=SpindrelCheck
answer_seconds=120

say() { echo "audacity-lv2: $*"; }
fail() { say "FAILED: $*"; exit 1; }

for tool in audacity Xvfb; do
  command -v "$tool" >/dev/null || { say "skipped, $tool missing (apt-get install audacity xvfb)"; exit 77; }
done
for tool in sox soxi lv2info python3; do
  command -v "$tool" >/dev/null || fail "$tool missing (bash scripts/setup.sh installs it)"
done
[ -x "$render" ] || fail "$render missing (bash scripts/build.sh)"
[ -f "$lv2_folder/Spindrel.lv2/manifest.ttl" ] || fail "no Spindrel.lv2 in $lv2_folder"
[[ "$block" =~ ^[0-9]+$ ]] && [ "$block" -ge 8 ] && [ "$block" -le 1048576 ] \
  || fail "SPINDREL_AUDACITY_BLOCK=$block: Audacity takes 8 to 1048576"
lv2_folder=$(cd "$lv2_folder" && pwd)

# The script pipes are named after the user alone: another Audacity of ours would take our commands.
uid=$(id -u)
to_pipe=/tmp/audacity_script_pipe.to.$uid
from_pipe=/tmp/audacity_script_pipe.from.$uid
pgrep -u "$uid" -x audacity >/dev/null && fail "an Audacity of this user is running already; its script pipes are the ones this check needs"
[ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ] \
  && fail "display $display is taken (SPINDREL_XVFB_DISPLAY picks another)"

scratch=$(mktemp -d)
xvfb_pid=""
audacity_pid=""
stop() { # pid
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
# The titles of the windows on our display, to say what holds Audacity up.
windows() {
  command -v xdotool >/dev/null || return 0
  xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w" 2>/dev/null; done \
    | sort -u | paste -sd, -
}
piped=""
cleanup() {
  exec 3>&- 4<&- 2>/dev/null
  [ -n "$audacity_pid" ] && stop "$audacity_pid"
  [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
  # Audacity leaves its pipes behind when it quits.
  [ -n "$piped" ] && rm -f "$to_pipe" "$from_pipe"
  rm -rf "$scratch"
}
trap cleanup EXIT

# The settings: one of each kind (a division by index, a switch left on, percentages, decibels).
settings=(speed=10 refresh=13 depth=80 shape=30 offset=20 slice=-25 input=3 mix=60 output=-2)

# Spindrel as Audacity will see it: its command name, the vendor and name its
# settings are filed under, and the preset (every input control port by
# lv2:name). Every parameter is set explicitly on both sides, so that the
# description's defaults (printed rounded) play no part.
# Audacity puts its own folders ($HOME/.lv2, /usr/local/lib/lv2, /usr/lib/lv2)
# after LV2_PATH; lv2info looks where Audacity will.
export LV2_PATH="$lv2_folder"
LV2_PATH="$lv2_folder:/usr/local/lib/lv2:/usr/lib/lv2" lv2info "$uri" > "$scratch/lv2info.txt" 2>&1 || fail "lv2info does not know $uri in $lv2_folder: $(head -n 1 "$scratch/lv2info.txt")"
python3 - "$scratch/lv2info.txt" "${settings[@]}" > "$scratch/plugin.txt" <<'EOF' || fail "$(sed -n 's/^error //p' "$scratch/plugin.txt")"
import sys

text = open(sys.argv[1]).read().splitlines()
wanted = dict(s.split("=", 1) for s in sys.argv[2:])


def field(name):
    for line in text:
        if line.strip().startswith(name + ":"):
            return line.split(":", 1)[1].strip()
    return ""


def number(value):
    return "%.9g" % float(value)


# Ports: "Port N:" then "Key: value" lines; a key's further values on lines of their own.
ports, port, key = [], None, None
for line in text:
    stripped = line.strip()
    if line.startswith("\tPort ") and stripped.endswith(":"):
        port = {"types": []}
        ports.append(port)
        continue
    if port is None or not stripped:
        continue
    if ":" in stripped and not stripped.startswith("http"):
        key, value = (part.strip() for part in stripped.split(":", 1))
    else:
        value = stripped
    if key == "Type":
        port["types"].append(value.rsplit("#", 1)[-1])
    elif key is not None and key not in port:
        port[key] = value

controls = [p for p in ports if "ControlPort" in p["types"] and "InputPort" in p["types"]]
name = field("Name")
command = "".join(word[:1].upper() + word[1:].lower() for word in name.split())
entries, render, seen = [], [], set()
for p in controls:
    symbol, label = p.get("Symbol", ""), p.get("Name", "")
    key = label.strip().replace(" ", "_").replace("/", "_").replace("\\", "_").replace(":", "_").replace("=", "_")
    if not key or key in seen:
        print("error the input control port %s has the name %r, which Audacity cannot tell apart from another's" % (symbol, label))
        sys.exit(1)
    seen.add(key)
    parameter = symbol[len("spindrel_"):] if symbol.startswith("spindrel_") else None
    if parameter is not None and parameter in wanted:
        value = number(wanted.pop(parameter))
    elif "Default" in p:
        value = number(p["Default"])
    else:
        print("error the input control port %s has no default, and the check sets no value for it" % symbol)
        sys.exit(1)
    low, high = float(p.get("Minimum", 0)), float(p.get("Maximum", 1))
    if not low <= float(value) <= high:
        print("error %s=%s lies outside the port's range %s..%s, and Audacity would drop the whole preset" % (symbol, value, low, high))
        sys.exit(1)
    entries.append("%s=%s" % (key, value))
    if parameter is not None:
        render.append("%s=%s" % (parameter, value))
if wanted:
    print("error the bundle has no input control port for %s (spindrel_%s); is it built with the parameters' control ports?"
          % (", ".join(sorted(wanted)), sorted(wanted)[0]))
    sys.exit(1)
print("command", command)
print("vendor", field("Author") or "n/a")
print("name", name)
print("preset", " ".join(entries))
print("render", " ".join(render))
EOF
command_name=$(sed -n 's/^command //p' "$scratch/plugin.txt")
vendor=$(sed -n 's/^vendor //p' "$scratch/plugin.txt")
plugin_name=$(sed -n 's/^name //p' "$scratch/plugin.txt")
preset=$(sed -n 's/^preset //p' "$scratch/plugin.txt")
read -r -a render_values <<< "$(sed -n 's/^render //p' "$scratch/plugin.txt")"
render_settings=()
for s in "${render_values[@]}"; do render_settings+=(--set "$s"); done

# Three seconds of drums-and-bass-like material: a low sine under a pulse of noise bursts.
input="$scratch/in.wav"
sox -n -r 48000 -c 2 -b 32 -e floating-point "$scratch/bass.wav" synth 3 sine 55 sine 57 vol 0.4
sox -n -r 48000 -c 2 -b 32 -e floating-point "$scratch/hits.wav" synth 3 pinknoise tremolo 4 100 vol 0.3
sox -m "$scratch/bass.wav" "$scratch/hits.wav" -b 32 -e floating-point "$input" || fail "sox could not make the test signal"

# Audacity's configuration, in a HOME of its own.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
config="$XDG_CONFIG_HOME/audacity"
mkdir -p "$config"
module=""
for candidate in /usr/lib/audacity/modules/mod-script-pipe.so /usr/lib/*/audacity/modules/mod-script-pipe.so /usr/local/lib/audacity/modules/mod-script-pipe.so; do
  [ -f "$candidate" ] && { module=$candidate; break; }
done
[ -n "$module" ] || fail "Audacity's mod-script-pipe.so not found (Debian's audacity ships it in /usr/lib/audacity/modules)"
# WAV_10000 is libsndfile's WAV container, 6 its float subtype. The version
# keys keep Audacity from treating the file as an older version's (which
# drops ShowSplashScreen). The projects' temporary files go to the scratch
# folder too: Audacity offers to recover any it finds in its temporary folder
# (/var/tmp/audacity-USER by default) with a dialog that holds up start-up.
write_audacity_cfg() { # mod-script-pipe's status: 1 enabled, 0 disabled
  cat > "$config/audacity.cfg" <<EOF
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
EmptyCanBeDirty=0
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[Directories]
TempDir=$scratch/audacity-temp
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
}
mkdir -m 700 "$scratch/audacity-temp"
# Plug-in settings are filed under base64("Effect_LV2_<vendor>_<name>")/private
# (presets) and base64("Effect_LV2_<vendor>_")/shared (the LV2 options).
# Group names as wxFileConfig writes them: a backslash before anything but
# letters, digits and @_/-!.*%(). Audacity runs an LV2 plug-in in blocks of
# BufferSize (8192 unless set), the last one shorter, and tells it 1048576 as
# the largest block. With settings that hold still, Spindrel's output does not
# depend on the block; the renderer gets the same one all the same.
group_name() {
  printf '%s' "$1" | base64 -w0 | python3 -c '
import sys
print("".join(c if c.isalnum() or c in "@_/-!.*%()" else "\\" + c for c in "base64:" + sys.stdin.read()))'
}
cat > "$config/pluginsettings.cfg" <<EOF
pluginsettingsversion=1.0
[pluginsettings/$(group_name "Effect_LV2_${vendor}_${plugin_name}")/private/UserPresets/$preset_name]
Parameters=$preset
[pluginsettings/$(group_name "Effect_LV2_${vendor}_")/shared/Settings]
BufferSize=$block
EOF

# A display of our own.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start on $display: $(tail -n 1 "$scratch/xvfb.log")"
export DISPLAY=$display
last_words() { grep -v '^$\|Gdk-CRITICAL\|^Server \|dbus' "$1" | tail -n 1; }

# Audacity is started twice. At its first start it validates the plug-ins it
# has not seen (all of them, in a fresh configuration) in a second process,
# "audacity --host PORT", which loads the enabled modules too: its
# mod-script-pipe makes the pipes anew, and the first process's pipe server
# is left waiting on files that are gone. So the first start, with
# mod-script-pipe off, is for the scan alone: once pluginregistry.cfg lists
# Spindrel, Audacity is stopped (its unsaved empty project removed, or the
# next start would offer to recover it). The second start finds nothing new
# and runs no second process.
started=$(date +%s)
write_audacity_cfg 0
audacity > "$scratch/audacity-scan.log" 2>&1 &
audacity_pid=$!
registry_entry=""
while :; do
  # pluginregistry.cfg is written whole when the scan ends.
  registry_entry=$(awk -v uri="$uri" '
    /^\[/ { group = $0; next }
    $0 == "Path=" uri { found = group }
    found != "" && group == found && /^(Enabled|Valid)=/ { printf "%s ", $0 }' "$config/pluginregistry.cfg" 2>/dev/null)
  [[ "$registry_entry" == *Enabled=*Valid=* ]] && break
  kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity ended during its plug-in scan: $(last_words "$scratch/audacity-scan.log")"
  [ $(( $(date +%s) - started )) -lt 300 ] \
    || fail "Audacity's plug-in scan did not list $uri within 300 s (windows open: $(windows))"
  sleep 0.5
done
stop "$audacity_pid"
audacity_pid=""
rm -rf "${scratch:?}/audacity-temp/"*
scanned=$(( $(date +%s) - started ))
case "$registry_entry" in
  *"Enabled=1"*"Valid=1"*) say "Audacity's plug-in scan took Spindrel in ($scanned s)" ;;
  *) fail "Audacity's plug-in scan refused Spindrel ($registry_entry): it cannot load it (a required feature or option it lacks?)" ;;
esac

# The second start, with the script pipes. Audacity makes them afresh when
# mod-script-pipe starts; any there now were left by an Audacity of ours that
# did not end cleanly (none runs, as checked above), and go first.
write_audacity_cfg 1
rm -f "$to_pipe" "$from_pipe"
piped=1
started=$(date +%s)
audacity > "$scratch/audacity.log" 2>&1 &
audacity_pid=$!
for _ in $(seq 600); do
  kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity ended at start-up: $(last_words "$scratch/audacity.log")"
  [ -p "$to_pipe" ] && [ -p "$from_pipe" ] && break
  sleep 0.1
done
[ -p "$to_pipe" ] && [ -p "$from_pipe" ] || fail "Audacity made no script pipes in 60 s: mod-script-pipe did not load (windows open: $(windows))"
# Read-write opens, so that neither side waits for the other to open.
exec 3<> "$to_pipe" 4<> "$from_pipe"

# Reads Audacity's answer to a command into $reply: the lines it prints (an
# answer that prints nothing starts with a blank line), then "BatchCommand
# finished: ..." and a blank line. A blank line alone is the answer to a
# command Audacity did not run, having no project window yet (returns 2);
# 1 is no answer in time. An answer's lines come all at once.
reply=""
answer() { # seconds
  local line wait=$1 lines=0
  reply=""
  while IFS= read -r -t "$wait" -u 4 line; do
    lines=$((lines + 1))
    wait=2
    [ -n "$line" ] && reply+="$line"$'\n'
    if [[ "$line" == "BatchCommand finished:"* ]]; then
      IFS= read -r -t 2 -u 4 line
      return 0
    fi
  done
  [ "$lines" -gt 0 ] && [ -z "$reply" ] && return 2
  return 1
}
run() { # command: must end in "BatchCommand finished: OK"
  printf '%s\n' "$1" >&3
  answer "$answer_seconds"
  case $? in
    0) grep -q "^BatchCommand finished: OK" <<< "$reply" \
         || fail "Audacity refused '$1': $(paste -sd' ' - <<< "$reply")" ;;
    1) fail "Audacity did not answer '$1' within $answer_seconds s (windows open: $(windows); one titled after an effect is a message box waiting for an answer)" ;;
    2) fail "Audacity answered '$1' without running it (no project window)" ;;
  esac
}

# Until the project window is up, commands come back unrun; one still
# waiting in the pipe is not sent again.
printf 'Message: Text=ready\n' >&3
while :; do
  answer 5
  case $? in
    0) break ;;
    2) sleep 1; printf 'Message: Text=ready\n' >&3 ;;
    1) [ -z "$reply" ] || fail "Audacity's answer to a first message was cut short: $reply" ;;
  esac
  kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity ended during start-up: $(last_words "$scratch/audacity.log")"
  pgrep -P "$audacity_pid" -x audacity > /dev/null \
    && fail "Audacity scans plug-ins again at its second start (audacity --host runs), which makes the script pipes anew"
  [ $(( $(date +%s) - started )) -lt 120 ] || fail "Audacity's project window did not come up within 120 s (windows open: $(windows))"
done
say "Audacity up again after $(( $(date +%s) - started )) s, with its script pipes"

output="$scratch/audacity.wav"
run "Import2: Filename=\"$input\""
run "SelectAll:"
applied=$(date +%s.%N)
run "$command_name: Use_Preset=\"User Preset:$preset_name\""
applied=$(python3 -c "import time; print('%.1f' % (time.time() - $applied))")
run "Export2: Filename=\"$output\" NumChannels=2"
# With no tracks left and EmptyCanBeDirty off, Audacity quits without asking to save.
run "SelectAll:"
run "RemoveTracks:"
printf '%s\n' "Exit:" >&3
for _ in $(seq 300); do kill -0 "$audacity_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$audacity_pid" 2>/dev/null; then
  say "note: Audacity did not quit within 30 s of Exit (windows open: $(windows)); stopped"
fi
stop "$audacity_pid"
audacity_pid=""
say "Audacity applied Spindrel in $applied s; whole run $(( $(date +%s) - started )) s"

[ -s "$output" ] || fail "Audacity exported nothing to $output"
format=$(soxi -r "$output" 2>/dev/null)/$(soxi -c "$output" 2>/dev/null)/$(soxi -e "$output" 2>/dev/null)/$(soxi -b "$output" 2>/dev/null)
[ "$format" = "48000/2/Floating Point PCM/32" ] \
  || fail "Audacity's export is not 48 kHz stereo 32-bit float (rate/channels/encoding/bits: $format)"

"$render" -q --bits 32f --block "$block" "${render_settings[@]}" -o "$scratch/render.wav" "$input" \
  || fail "spindrel-render failed"
if python3 scripts/lv2-hosts/signal.py compare "$output" "$scratch/render.wav" > "$scratch/compare.txt"; then
  say "Audacity's export (Spindrel at ${render_values[*]}, blocks of $block) equals spindrel-render --block $block bit for bit"
  exit 0
fi
# Say what the difference looks like: the defaults mean the values never reached the plug-in.
reason="differs from spindrel-render --block $block: $(cat "$scratch/compare.txt")"
"$render" -q --bits 32f --block "$block" -o "$scratch/defaults.wav" "$input" \
  && python3 scripts/lv2-hosts/signal.py compare "$output" "$scratch/defaults.wav" > /dev/null \
  && reason="equals Spindrel at its defaults: the settings did not reach the plug-in"
fail "Audacity's export $reason"
