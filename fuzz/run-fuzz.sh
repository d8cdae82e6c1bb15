#!/usr/bin/env bash
# Builds the fuzzing targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in a tree of their own (build-fuzz) and runs each for SECONDS (default 60) on its corpus.
#   fuzz/run-fuzz.sh [SECONDS]   (KORVANE_FUZZ_TARGETS="engine" picks targets)
# The corpora grow in build-fuzz/corpus/<target>; they start from the generated seeds and
# the real recordings, which are read in place. A crash, leak, timeout or out-of-memory
# leaves its input in build-fuzz/artifacts/<target>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
tree=build-fuzz
read -r -a targets <<< "${KORVANE_FUZZ_TARGETS:-header engine conversion events}"

if [ ! -f "$tree/CMakeCache.txt" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_FUZZ=ON -DKORVANE_SANITIZE=address,undefined \
    -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF -DKORVANE_BUILD_APP=OFF \
    ${KORVANE_FIXTURES:+-DKORVANE_FIXTURES="$KORVANE_FIXTURES"}
fi
# The real recordings: the folder the build was set up with (configuring stops without it).
fixtures="$(sed -n 's/^KORVANE_FIXTURES:PATH=//p' "$tree/CMakeCache.txt")"
cmake --build "$tree" -j2 --target fuzz_seeds "${targets[@]/#/fuzz_}"

seeds="$tree/corpus/seeds"
rm -rf "$seeds"
"$tree/fuzz/fuzz_seeds" "$seeds" >/dev/null
inputs=("$seeds" "$fixtures")

# The WAV files and label tracks of the conversion and events targets go to a temporary
# folder of this run (libFuzzer ends without running the targets' own clean-up).
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=0
summary=()
for target in "${targets[@]}"; do
  corpus="$tree/corpus/$target"
  artifacts="$tree/artifacts/$target"
  log="$tree/fuzz-$target.log"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $target for $seconds s"
  # Inputs up to 4 KiB: a header of a dozen signals and some records. No input may take
  # 10 s, and no single allocation may ask for 64 MiB: a header's numbers must not size
  # buffers on their own.
  # The machine may be shared: the rate is also given per second of processor time.
  TIMEFORMAT='%U %S'
  if cpu=$( { time "$tree/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
                -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -print_final_stats=1 \
                -artifact_prefix="$artifacts/" "$corpus" "${inputs[@]}" >"$log" 2>&1; } 2>&1 ); then
    status=ok
  else
    status=FAILED
    failed=1
    tail -n 40 "$log" >&2
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]*' | tail -n 1 || true)
  ft=$(grep -E '^#[0-9]+' "$log" | grep -o 'ft: [0-9]*' | tail -n 1 || true)
  cpurate=$(echo "${runs:-0} ${cpu:-0 0}" | awk '{ t = $2 + $3; print (t > 0 ? int($1 / t) : "?") }')
  summary+=("$target: $status, ${runs:-?} executions, ${rate:-?}/s (${cpurate}/s of processor time), $cov, $ft, corpus $(ls "$corpus" | wc -l) files")
done
printf 'fuzz: %s\n' "${summary[@]}"
exit "$failed"
