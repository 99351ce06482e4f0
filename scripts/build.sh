#!/usr/bin/env bash
# Installs what is missing (scripts/bootstrap.sh), then configures and builds, showing the
# build's progress; a failed build shows the compiler's error and exits non-zero.
#   scripts/build.sh                    the module, build/fenro.node (release)
#   scripts/build.sh --sanitize         the same with address + undefined behaviour sanitizers, in build-asan/
#   scripts/build.sh --tests [--sanitize]  the module and everything the tests need
# FENRO_JOBS sets the number of compile jobs (default: the number of processors). The
# benchmarks are built apart: cmake --build build --target fenro_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
args=(-DCMAKE_BUILD_TYPE=Release)
target=fenro_node
what="the module"
for arg in "$@"; do
  case "$arg" in
    --sanitize)
      dir=build-asan
      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENRO_SANITIZE=ON)
      ;;
    --tests)
      target=all
      what="the module and the tests"
      ;;
    *)
      echo "build: unknown option $arg (expected --sanitize or --tests)" >&2
      exit 2
      ;;
  esac
done
jobs=${FENRO_JOBS:-$(nproc)}

bash scripts/bootstrap.sh
if [ ! -f "$dir/build.ninja" ]; then
  echo "build: configuring $dir/"
  cmake -S . -B "$dir" -G Ninja "${args[@]}"
fi
echo "build: building $what in $dir/ with $jobs jobs (a first build takes several minutes)"
if ! cmake --build "$dir" -j "$jobs" --target "$target"; then
  echo "build: failed; the compiler's error is above" >&2
  exit 1
fi
echo "build: done, $dir/fenro.node"
