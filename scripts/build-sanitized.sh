#!/usr/bin/env bash
# Configures (once) and builds a clang folder with sanitizers, tests only:
#   build-sanitized.sh <folder> <sanitizers> [cmake --build arguments...]
# e.g. build-sanitized.sh build-asan address,undefined
#      build-sanitized.sh build-tsan thread --target ThreadsTests
# The address,undefined folder also builds the fuzz targets, which share its
# compile of the shared code.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; sanitize="$2"; shift 2
fuzzers=OFF
if [ "$sanitize" = "address,undefined" ]; then fuzzers=ON; fi
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSPINDREL_SANITIZE="$sanitize" -DSPINDREL_BUILD_FUZZERS="$fuzzers" \
    -DSPINDREL_BUILD_PLUGIN_FORMATS=OFF -DSPINDREL_BUILD_TOOLS=OFF -DSPINDREL_BUILD_BENCHMARKS=OFF
fi
cmake --build "$dir" -j "${JOBS:-2}" "$@"
