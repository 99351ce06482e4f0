#!/usr/bin/env bash
# Installs what is missing (scripts/bootstrap.sh), then configures and builds the module and
# the C++ tests.
#   scripts/build.sh              release build in build/
#   scripts/build.sh --sanitize   address + undefined behaviour sanitizers in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
dir=build
args=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENRO_SANITIZE=ON)
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}"
fi
cmake --build "$dir" -j "${FENRO_JOBS:-$(nproc)}"
