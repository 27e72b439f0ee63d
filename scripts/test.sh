#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite in build/, then (as root)
# the Debian package made, installed, used and removed, then the suite again
# under the sanitizers, then each fuzz target for a bounded time. Tests that open
# windows start a virtual display of their own, one at a time
# (Tests/Display/run_on_own_display.sh), whatever display this shell has:
# nothing opens on your desktop, and without Xvfb they are skipped.
# SPINDREL_SKIP_SANITIZERS=1 leaves out the sanitizer and fuzz runs (local use
# only): those take most of the time, about 20 minutes in all on 2 cores.
# SPINDREL_WINDOWS=1 adds the Windows cross-build and its checks under Wine
# (scripts/test-windows.sh, in build folders of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
(cd "$BUILD_DIR" && ctest --output-on-failure)

# The package as its users meet it (scripts/package-test.sh says why this is
# no CTest test): dpkg needs root. A test that cannot run here says why and
# exits with 77; .ci/run counts it as skipped, and in CI that fails.
packageStatus=0
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/package.sh
  bash scripts/package-test.sh || packageStatus=$?
else
  echo "package test: not run: dpkg installs as root (sudo bash scripts/package.sh && sudo bash scripts/package-test.sh)"
  packageStatus=77
fi
if [ "$packageStatus" -ne 0 ] && [ "$packageStatus" -ne 77 ]; then
  exit "$packageStatus"
fi

if [ "${SPINDREL_SKIP_SANITIZERS:-0}" != 1 ]; then
  bash scripts/test-sanitizers.sh
  bash scripts/fuzz.sh
fi

if [ "${SPINDREL_WINDOWS:-0}" = 1 ]; then
  bash scripts/test-windows.sh
fi
