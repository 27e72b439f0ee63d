#!/usr/bin/env bash
# Cross-builds the Windows x64 plug-in, renderer and our VST3 host
# (scripts/build-windows.sh), builds the Linux ones in build/, and runs
# WindowsBuildTests: the Windows build under Wine, held against the Linux one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build-windows.sh Spindrel_VST3 spindrel-render spindrel-vst3-probe

WINDOWS_BUILD_DIR="$(cd "${WINDOWS_BUILD_DIR:-build-windows}" && pwd)"
BUILD_DIR="${BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake -B "$BUILD_DIR" -DSPINDREL_WINDOWS_BUILD_DIR="$WINDOWS_BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j 2 --target WindowsBuildTests
ctest --test-dir "$BUILD_DIR" -R '^WindowsBuildTests$' --output-on-failure
