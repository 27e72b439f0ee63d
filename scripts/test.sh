#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that open windows get a virtual
# display when there is no real one.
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
