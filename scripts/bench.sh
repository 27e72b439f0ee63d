#!/usr/bin/env bash
# Sets up, builds the benchmarks (Release) and runs them: each case five
# times, the median kept, into a markdown table (docs/benchmarks.md by
# default, or the file given) that it also prints. About six minutes once built.
# Extra arguments go to Google Benchmark, e.g. --benchmark_filter=defaults
set -euo pipefail
cd "$(dirname "$0")/.."
table=docs/benchmarks.md
if [ $# -gt 0 ] && [[ "$1" != --* ]]; then table="$1"; shift; fi
bash scripts/setup.sh
bash scripts/build.sh --target spindrel-benchmarks
mkdir -p "$(dirname "$table")"
build/Benchmarks/spindrel-benchmarks --table="$table" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
echo
cat "$table"
