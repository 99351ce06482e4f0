#!/usr/bin/env bash
# Bootstraps, builds what the tests need, checks the typings, runs the C++ tests (ctest) and
# the JavaScript tests (node --test). Every stage runs even when one before it failed (a
# failed build stops it all); the script fails at the end if any did.
#   scripts/test.sh              release build
#   scripts/test.sh --sanitize   the same tests under address + undefined behaviour sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
bash scripts/build.sh --tests $mode
dir=build
if [ "$mode" = "--sanitize" ]; then dir=build-asan; fi
jobs=${FENRO_JOBS:-$(nproc)}
failed=()

# index.d.ts under strict TypeScript, with a file that uses every export as the README shows.
echo "test: typings (tsgo -p tests/typings)"
node_modules/.bin/tsgo -p tests/typings/tsconfig.json || failed+=("typings")

echo "test: C++ tests (ctest)"
ctest_failed=0
ctest --test-dir "$dir" --output-on-failure -j "$jobs" || ctest_failed=1

echo "test: JavaScript tests (node --test)"
js_tests=$(find tests -name '*.test.js' | sort)
if [ "$mode" = "--sanitize" ]; then
  # Node itself is not built with the sanitizers: preload the runtime and leave
  # leak checking to the C++ tests, where every allocation is ours.
  asan=$(g++ -print-file-name=libasan.so)
  ubsan=$(g++ -print-file-name=libubsan.so)
  FENRO_NODE_MODULE="$PWD/$dir/fenro.node" \
  LD_PRELOAD="$asan:$ubsan" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    node --test --test-concurrency=4 $js_tests || failed+=("JavaScript tests")
else
  node --test $js_tests || failed+=("JavaScript tests")
fi

if [ "$ctest_failed" = 1 ]; then
  # What failed runs once more, alone, after everything else, so that its output closes the
  # log. A test that passes then failed only beside the others running at once: it is named,
  # and only a test that fails alone fails the run.
  unsteady=$(cut -d: -f2- "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | paste -sd' ' -)
  echo "test: C++ tests that failed in the parallel run: ${unsteady:-(none listed)}"
  if ctest --test-dir "$dir" --rerun-failed --output-on-failure -j 1; then
    echo "test: warning: failed beside the other tests, passed alone: $unsteady" >&2
  else
    failed+=("C++ tests")
  fi
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'test: failed: %s\n' "$(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')" >&2
  exit 1
fi
echo "test: all passed"
