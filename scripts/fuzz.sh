#!/usr/bin/env bash
# Runs each fuzz target from its committed seeds for FUZZ_SECONDS (default 60).
# Settings blocks go up to 400 KB, past the 64 KB a restore takes, so that the
# fuzzer can reach deep nesting and long lists of attributes.
# New inputs the fuzzer finds go to build-asan/fuzz/<target>/corpus and persist
# between runs; a crashing input is written to build-asan/fuzz/<target>/.
# Longer runs: FUZZ_SECONDS=3600 bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
source scripts/sanitizer-options.sh
seconds="${FUZZ_SECONDS:-60}"

bash scripts/build-sanitized.sh build-asan address,undefined --target StateFuzzer ParameterTextFuzzer

# target:seeds:longest input (the text target reads no more than 4 KB)
for entry in StateFuzzer:state:409600 ParameterTextFuzzer:text:4096; do
  IFS=: read -r target seeds longest <<< "$entry"
  work="build-asan/fuzz/$target"
  mkdir -p "$work/corpus"
  if ! "build-asan/Tests/Fuzz/$target" -max_total_time="$seconds" -timeout=10 -max_len="$longest" -print_final_stats=1 \
         -dict="Tests/Fuzz/$seeds.dict" -artifact_prefix="$work/" \
         "$work/corpus" "Tests/Fuzz/corpus/$seeds" > "$work/log.txt" 2>&1; then
    tail -n 60 "$work/log.txt"
    echo "fuzz: $target FAILED; the input is in $work/"
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/log.txt" | grep -o '[0-9]*$')
  echo "fuzz: $target ran $runs inputs in $seconds s, no failure"
done
