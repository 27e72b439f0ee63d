#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite in build/, then again under
# the sanitizers, then each fuzz target for a bounded time. Tests that open
# windows get a virtual display when there is no real one.
# SPINDREL_SKIP_SANITIZERS=1 leaves out the sanitizer and fuzz runs (local use
# only): those take most of the time, about 20 minutes in all on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
run() { (cd "$BUILD_DIR" && ctest --output-on-failure "$@"); }
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "cd '$BUILD_DIR' && ctest --output-on-failure"
else
  run
fi

if [ "${SPINDREL_SKIP_SANITIZERS:-0}" != 1 ]; then
  bash scripts/test-sanitizers.sh
  bash scripts/fuzz.sh
fi
