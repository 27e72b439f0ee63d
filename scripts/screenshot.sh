#!/usr/bin/env bash
# Captures the Standalone's window on a virtual display into docs/screenshot.png
# (or the file given): bash scripts/screenshot.sh [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
OUT="$(realpath -m "${1:-docs/screenshot.png}")"
APP="$BUILD_DIR/Spindrel_artefacts/Release/Standalone/Spindrel"

bash scripts/setup.sh
bash scripts/build.sh --target Spindrel_Standalone

# A scratch home keeps the Standalone's saved settings out of the picture and out of ours.
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
# No audio device here, so no feedback to guard against: leave out the Standalone's muted-input banner.
mkdir -p "$SCRATCH/.config"
cat > "$SCRATCH/.config/Spindrel.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="shouldMuteInput" val="0"/></PROPERTIES>
XML

xvfb-run -a -s "-screen 0 1024x768x24" env HOME="$SCRATCH" APP="$APP" OUT="$OUT" bash -c '
  "$APP" & app=$!
  window="$(xdotool search --sync --onlyvisible --pid "$app" --name Spindrel | head -n 1)"
  sleep 2   # let it finish painting
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$OUT"
  kill "$app"
  wait "$app" 2>/dev/null || true
'
echo "screenshot: $OUT"
