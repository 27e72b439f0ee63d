#!/usr/bin/env bash
# Cross-builds the Windows x64 plug-in, renderer and our VST3 host
# (scripts/build-windows.sh), builds the Linux ones to hold them against in a
# Linux build folder of their own (build-windows-host/, or
# SPINDREL_WINDOWS_HOST_BUILD_DIR), and runs WindowsBuildTests: the Windows
# build under Wine. build/ is left as it is, so scripts/test.sh there never
# runs the Wine checks unless asked to (SPINDREL_WINDOWS=1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build-windows.sh Spindrel_VST3 spindrel-render spindrel-vst3-probe

WINDOWS_BUILD_DIR="$(cd "${WINDOWS_BUILD_DIR:-build-windows}" && pwd)"
HOST_BUILD_DIR="${SPINDREL_WINDOWS_HOST_BUILD_DIR:-build-windows-host}"
if [ ! -f "$HOST_BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$HOST_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPINDREL_BUILD_BENCHMARKS=OFF \
    -DSPINDREL_WINDOWS_BUILD_DIR="$WINDOWS_BUILD_DIR"
else
  cmake -B "$HOST_BUILD_DIR" -DSPINDREL_WINDOWS_BUILD_DIR="$WINDOWS_BUILD_DIR" >/dev/null
fi
cmake --build "$HOST_BUILD_DIR" -j 2 --target WindowsBuildTests
ctest --test-dir "$HOST_BUILD_DIR" -R '^WindowsBuildTests$' --output-on-failure
