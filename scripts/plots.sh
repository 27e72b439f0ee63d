#!/usr/bin/env bash
# Draws the pictures of the gesture that docs/controls.md shows beside the controls,
# with spindrel-render --plot: the defaults, slice -50 and shape 100, one cycle
# each at 120 BPM and 48 kHz, into docs/ (or the folder given):
#   bash scripts/plots.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
OUT="${1:-docs}"

bash scripts/build.sh --target spindrel-render
RENDER="$BUILD_DIR/Tools/spindrel-render"

mkdir -p "$OUT"
"$RENDER" --plot "$OUT/gesture-defaults.png"
"$RENDER" --plot "$OUT/gesture-slice-minus-50.png" --set slice=-50
"$RENDER" --plot "$OUT/gesture-shape-100.png" --set shape=100
