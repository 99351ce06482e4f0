#!/usr/bin/env bash
# Bootstraps, builds, checks the typings, runs the C++ tests (ctest) and the JavaScript tests
# (node --test).
#   scripts/test.sh              release build
#   scripts/test.sh --sanitize   the same tests under address + undefined behaviour sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
bash scripts/build.sh $mode
dir=build
if [ "$mode" = "--sanitize" ]; then dir=build-asan; fi

# index.d.ts under strict TypeScript, with a file that uses every export as the README shows.
node_modules/.bin/tsgo -p tests/typings/tsconfig.json

ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"

js_tests=$(find tests -name '*.test.js' | sort)
if [ "$mode" = "--sanitize" ]; then
  # Node itself is not built with the sanitizers: preload the runtime and leave
  # leak checking to the C++ tests, where every allocation is ours.
  asan=$(g++ -print-file-name=libasan.so)
  ubsan=$(g++ -print-file-name=libubsan.so)
  FENRO_NODE_MODULE="$PWD/$dir/fenro.node" \
  LD_PRELOAD="$asan:$ubsan" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    node --test --test-concurrency=4 $js_tests
else
  node --test $js_tests
fi
