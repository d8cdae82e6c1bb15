#!/usr/bin/env bash
# Builds every test except the window's under AddressSanitizer and UndefinedBehaviorSanitizer
# in a tree of its own (build-asan) and runs them; then each fuzzing target for a while.
#   tools/sanitizer-tests.sh [FUZZ_SECONDS]   (default 30; 0 runs no fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds="${1:-30}"
tree=build-asan
start=$SECONDS
if [ ! -f "$tree/CMakeCache.txt" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DKORVANE_SANITIZE=address,undefined \
    -DKORVANE_BUILD_APP=OFF -DKORVANE_BUILD_BENCH=OFF
fi
cmake --build "$tree" -j2
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$tree" --output-on-failure -j2
echo "sanitizer-tests: the test suite took $((SECONDS - start)) s"

if [ "$fuzz_seconds" -gt 0 ]; then
  bash fuzz/run-fuzz.sh "$fuzz_seconds"
fi
echo "sanitizer-tests: done in $((SECONDS - start)) s"
