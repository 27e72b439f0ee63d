#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/), then the threads test under ThreadSanitizer (build-tsan/).
# Any report (memory error, leak, undefined behaviour, data race) fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
source scripts/sanitizer-options.sh

start=$SECONDS
bash scripts/build-sanitized.sh build-asan address,undefined
(cd build-asan && ctest --output-on-failure)
echo "sanitizers: address,undefined suite done in $((SECONDS - start)) s"

start=$SECONDS
bash scripts/build-sanitized.sh build-tsan thread --target ThreadsTests
(cd build-tsan && ctest --output-on-failure -R '^ThreadsTests$')
echo "sanitizers: thread test done in $((SECONDS - start)) s"
