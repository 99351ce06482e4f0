#!/usr/bin/env bash
# Fuzzes one reader of outside input with libFuzzer, under the address and undefined behaviour
# sanitizers (needs clang and libclang-rt-dev; built in build-fuzz/).
#   scripts/fuzz.sh <target> [seconds] [libFuzzer flags...]   600 seconds by default
#   scripts/fuzz.sh list                                       the targets
#   scripts/fuzz.sh build                                      builds every target, runs none
# The run starts from the seeds in tests/fuzz/corpus/<target> (left untouched) and keeps what
# it finds in build-fuzz/corpus/<target>; a crashing input is written to build-fuzz/ as
# crash-<hash>. Replay one with build-fuzz/tests/fuzz/<target>_fuzz <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=$(cd tests/fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
target=${1:-}
if [ -z "$target" ] || { [ "$target" != list ] && [ "$target" != build ] && ! grep -qx "$target" <<<"$targets"; }; then
  echo "usage: scripts/fuzz.sh <target> [seconds] [libFuzzer flags...] | list | build" >&2
  echo "targets: $(echo $targets)" >&2
  exit 2
fi
if [ "$target" = list ]; then
  echo "$targets"
  exit 0
fi
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is missing; as root: apt-get install -y clang libclang-rt-dev" >&2
  exit 1
fi
bash scripts/bootstrap.sh >/dev/null
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFENRO_FUZZ=ON -DFENRO_TESTS=OFF -DFENRO_BENCH=OFF >/dev/null
fi
if [ "$target" = build ]; then
  cmake --build "$dir" -j "${FENRO_JOBS:-$(nproc)}" --target $(sed 's/$/_fuzz/' <<<"$targets")
  exit 0
fi
cmake --build "$dir" -j "${FENRO_JOBS:-$(nproc)}" --target "${target}_fuzz"
seconds=${2:-600}
shift $(( $# < 2 ? $# : 2 ))
mkdir -p "$dir/corpus/$target"
cd "$dir"
# -max_len stays far below the transports' 16384-byte header limit, which the framing target
# relies on; -timeout makes an input that takes 10 seconds a failure (a hang).
exec "tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
  "$@" "corpus/$target" "../tests/fuzz/corpus/$target"
