#!/usr/bin/env bash
# Fuzzes the encoded source file decoder with libFuzzer (needs clang and libclang-rt-dev).
#   scripts/fuzz.sh [seconds]     default 600; the corpus stays in build-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFENRO_FUZZ=ON -DFENRO_TESTS=OFF -DFENRO_BENCH=OFF
fi
cmake --build "$dir" -j "${FENRO_JOBS:-$(nproc)}" --target source_file_fuzz source_file_fuzz_seeds
mkdir -p "$dir/corpus"
"$dir/tests/fuzz/source_file_fuzz_seeds" "$dir/corpus"
"$dir/tests/fuzz/source_file_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$dir/corpus"
