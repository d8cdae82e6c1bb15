#!/usr/bin/env bash
# Runs the tests under the sanitizers, each build in a tree of its own, then the fuzzing:
#   build-asan  every test except the window's under AddressSanitizer and
#               UndefinedBehaviorSanitizer, then one window test program: the runs of the
#               window (test_app_ConversionRunTest, Qt's offscreen platform);
#   build-tsan  the threaded code under ThreadSanitizer: test_convert, test_edf, test_cli,
#               edf2wav converting several inputs at once and one stereo input reading ahead,
#               and the window's runs (test_app_ConversionRunTest);
#   then each fuzzing target for a while (fuzz/run-fuzz.sh, clang).
#   tools/sanitizer-tests.sh [FUZZ_SECONDS]   (default 30; 0 runs no fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds="${1:-30}"
start=$SECONDS

# configure TREE SANITIZERS: a tree without the benchmarks, set up once. The window is in it
# but left out of the whole build: only the window test program named below is built.
configure() {
  [ -f "$1/CMakeCache.txt" ] && grep -q '^KORVANE_BUILD_APP:BOOL=ON' "$1/CMakeCache.txt" &&
    return 0
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DKORVANE_SANITIZE="$2" \
    -DKORVANE_BUILD_APP=ON -DKORVANE_BUILD_BENCH=OFF
}

configure build-asan address,undefined
cmake --build build-asan -j2
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir build-asan --output-on-failure -j2 -E '^app[.]'
# The window's runs: a run reading the recording on threads of its own while the window
# handles its messages, and what a user tries meanwhile (Qt's libraries are not instrumented;
# the program's own code around them is).
cmake --build build-asan -j2 --target test_app_ConversionRunTest
ctest --test-dir build-asan --output-on-failure -R '^app[.]ConversionRunTest$'
echo "sanitizer-tests: AddressSanitizer and UndefinedBehaviorSanitizer done at $((SECONDS - start)) s"

# ThreadSanitizer: the programs that start threads (the pipeline reading ahead, edf2wav's
# jobs, the window's runs). BrokenFilesCliTest runs edf2wav under an address-space limit that
# ThreadSanitizer's own reservation does not fit in, so it is left out here.
tsan=build-tsan
configure "$tsan" thread
cmake --build "$tsan" -j2 --target test_convert test_edf test_cli edf2wav example_edf \
  test_app_ConversionRunTest
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
export LC_ALL=C TZ=UTC  # as CTest runs the tests
"$tsan/tests/convert/test_convert" --gtest_brief=1
"$tsan/tests/edf/test_edf" --gtest_brief=1
# The Ctrl+C test is left out too: ThreadSanitizer holds a signal back until a point it deems
# safe, so the interrupt may land only after the run has ended; the ordinary and
# AddressSanitizer runs test it.
"$tsan/tests/cli/test_cli" --gtest_brief=1 \
  --gtest_filter='-BrokenFilesCliTest.*:Edf2WavTest.CtrlCCancelsAndKeepsAValidFile'
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for i in 1 2 3 4; do cp "$tsan/tools/alpha.edf" "$work/alpha$i.edf"; done
"$tsan/cli/edf2wav" -q -f -j 2 "$work"/alpha?.edf            # four inputs, two at once
"$tsan/cli/edf2wav" -q -f -j 4 "$work/alpha1.edf" "$work/alpha2.edf"  # two at once, reading ahead
"$tsan/cli/edf2wav" -q -f -j 2 -c 1 -s 2 -o "$work/stereo.wav" "$work/alpha1.edf"  # stereo, reading ahead
# The window's runs, without a suppression: a run reading ahead while the window handles its
# messages. Qt's libraries are not instrumented: what they do inside is not checked and their
# own locks are not seen. QProcess starts edf2wav with vfork, whose child shares the parent's
# memory: ThreadSanitizer then takes the test for the child of a multi-threaded fork and would
# stop it at its next thread (die_after_fork=0).
TSAN_OPTIONS="$TSAN_OPTIONS:die_after_fork=0" \
  ctest --test-dir "$tsan" --output-on-failure -R '^app[.]ConversionRunTest$'
echo "sanitizer-tests: ThreadSanitizer done at $((SECONDS - start)) s"

if [ "$fuzz_seconds" -gt 0 ]; then
  bash fuzz/run-fuzz.sh "$fuzz_seconds"
fi
echo "sanitizer-tests: done in $((SECONDS - start)) s"
