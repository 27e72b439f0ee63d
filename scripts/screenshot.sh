#!/usr/bin/env bash
# Captures the Standalone's window on a virtual display into docs/screenshot.png
# (or the file given): bash scripts/screenshot.sh [--first-start] [out.png]
# --first-start shows the window as a new user first meets it, with JUCE's
# muted-input bar (docs/standalone-first-start.png by default).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
firstStart=0
if [ "${1:-}" = --first-start ]; then firstStart=1; shift; fi
defaultOut=docs/screenshot.png
[ "$firstStart" = 1 ] && defaultOut=docs/standalone-first-start.png
OUT="$(realpath -m "${1:-$defaultOut}")"
APP="$BUILD_DIR/Spindrel_artefacts/Release/Standalone/Spindrel"

bash scripts/setup.sh
bash scripts/build.sh --target Spindrel_Standalone

# A scratch home keeps the Standalone's saved settings out of the picture and out of ours.
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
# No audio device here, so no feedback to guard against: unless the first start
# is asked for, leave out the muted-input bar.
if [ "$firstStart" = 0 ]; then
  mkdir -p "$SCRATCH/.config"
  cat > "$SCRATCH/.config/Spindrel.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="shouldMuteInput" val="0"/></PROPERTIES>
XML
fi

xvfb-run -a -s "-screen 0 1024x768x24" env HOME="$SCRATCH" APP="$APP" OUT="$OUT" bash -c '
  "$APP" & app=$!
  window="$(xdotool search --sync --onlyvisible --pid "$app" --name Spindrel | head -n 1)"
  sleep 2   # let it finish painting
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$OUT"
  kill "$app"
  wait "$app" 2>/dev/null || true
'
echo "screenshot: $OUT"
