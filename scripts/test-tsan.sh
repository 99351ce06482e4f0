#!/usr/bin/env bash
# Builds the transport's C++ tests with the thread sanitizer (in build-tsan/) and runs them:
# data races between callers, reader, writer and release threads (and the completions of
# started calls) are reported as failures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
dir=build-tsan
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENRO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
fi
targets=(fenro_core_process_tests fenro_runtime_tests fenro_jsonrpc_tests fenro_client_transport_tests fenro_client_api_server_tests)
cmake --build "$dir" -j "${FENRO_JOBS:-$(nproc)}" --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for t in "${targets[@]}"; do
  "$(find "$dir/tests" -type f -name "$t")"
done
