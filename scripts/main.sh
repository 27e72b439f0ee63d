#!/usr/bin/env bash
# Sets up, builds, installs the plug-ins where hosts look for them, and says where everything is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake --install "$BUILD_DIR" --component plugins
echo
echo "Plug-ins installed:"
echo "  VST3        $HOME/.vst3/Spindrel.vst3"
echo "  LV2         $HOME/.lv2/Spindrel.lv2"
echo "  Standalone  $PWD/$BUILD_DIR/Spindrel_artefacts/Release/Standalone/Spindrel"
