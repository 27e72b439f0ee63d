#!/usr/bin/env bash
# Sets up, builds, installs the plug-ins where hosts look for them, renders the
# built-in demo through Spindrel, and says where everything is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# What an install takes (plug-ins, presets, renderer, its manual page, the
# documents) and the Standalone; scripts/test.sh builds the tests.
bash scripts/build.sh --target SpindrelInstallFiles Spindrel_Standalone
BUILD_DIR="${BUILD_DIR:-build}"
# Into the home of whoever runs this, read now; under sudo, the home of the
# user who ran sudo (cmake/UserInstall.cmake), which is also the one named below.
cmake --install "$BUILD_DIR" --component user-plugins
home="$HOME"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
fi

RENDER="$PWD/$BUILD_DIR/Tools/spindrel-render"
mkdir -p out
echo
echo "Rendering the demo loop:"
"$RENDER" -o out/spindrel-demo.wav
# The same loop with the effect mixed out, to hear what it does.
"$RENDER" -o out/spindrel-demo-dry.wav --set mix=0 --quiet

echo
echo "Demo (8 bars at 120 BPM, default settings):"
echo "  with Spindrel  $PWD/out/spindrel-demo.wav"
echo "  dry            $PWD/out/spindrel-demo-dry.wav"
echo
echo "Plug-ins installed:"
echo "  VST3        $home/.vst3/Spindrel.vst3"
echo "  LV2         $home/.lv2/Spindrel.lv2"
echo "  VST3 presets $home/.vst3/presets/Tarnlow/Spindrel (LV2 presets are in the bundle)"
echo "  Standalone  $PWD/$BUILD_DIR/Spindrel_artefacts/Release/Standalone/Spindrel"
echo
echo "Render your own audio:  $RENDER yourfile.wav --set speed=\"1/8\"   (--help for all options)"
