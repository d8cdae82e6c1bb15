#!/usr/bin/env bash
# Times edf2wav against the floor (the plainest C++ doing the same work, one step after the
# other) on large generated recordings, and reports time, peak memory and the ratio to the
# floor per workload; W5 times a batch of recordings converted at once (-j, default) against
# the same batch converted one at a time (-j 1); WC the main window's Convert of W1 against
# edf2wav's.
#
#   bash bench/run-bench.sh [BUILD_DIR]        (./run bench calls it with "build")
#
# Environment: KORVANE_BENCH_REPEATS (runs per program and workload, default 5; the median
# counts), KORVANE_BENCH_DIR (where the recordings go; default a fresh folder in $TMPDIR or
# /tmp, removed afterwards), KORVANE_BENCH_ONLY (e.g. "W3 W4": run only these workloads),
# KORVANE_BENCH_EACH_RECORDING (W1each's recording: w1, or w1h for one hour of it).
# The generated recordings take about 1.6 GB of disk for the length of the run.
set -euo pipefail

build="${1:-build}"
repeats="${KORVANE_BENCH_REPEATS:-5}"
only="${KORVANE_BENCH_ONLY:-}"
gen="$build/bench/korvane_edfgen"
floor="$build/bench/korvane_floor"
runner="$build/bench/korvane_benchrun"
edf2wav="$build/cli/edf2wav"
for program in "$gen" "$floor" "$runner" "$edf2wav"; do
  if [ ! -x "$program" ]; then
    echo "run-bench: $program is missing; build first (./run bench does)" >&2
    exit 1
  fi
done

work="$(mktemp -d "${KORVANE_BENCH_DIR:-${TMPDIR:-/tmp}}/korvane-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A workload runs when KORVANE_BENCH_ONLY is empty or one of its words starts its name.
wanted() {
  [ -z "$only" ] && return 0
  local word
  for word in $only; do [[ "$1" == "$word"* ]] && return 0; done
  return 1
}

# name: recording file, signals, samples per record, record duration, records[, bdf]
declare -A recording=(
  [w1]="w1.edf 32 256 1 86400"      # 24 h, 32 signals at 256 Hz, 1 s records: 1.4 GB
  [w1bdf]="w1.bdf 32 256 1 86400 bdf"  # the same as a 24-bit recording: 2.1 GB
  [w1h]="w1h.edf 32 256 1 3600"     # one hour of W1's shape: 59 MB
  [w3]="w3.edf 4 50 0.1 72000"      # 2 h, 4 signals at 500 Hz, 0.1 s records
  [w4]="w4.edf 1 1000 1 52429"      # 100 MB of one signal at 1000 Hz
)
make_recording() {
  local params
  read -r -a params <<<"${recording[$1]}"
  if [ ! -f "$work/${params[0]}" ]; then
    echo "run-bench: generating ${params[0]} (${params[1]} signals, ${params[2]} samples per ${params[3]} s record, ${params[4]} records)" >&2
    "$gen" "$work/${params[0]}" "${params[1]}" "${params[2]}" "${params[3]}" "${params[4]}" \
      ${params[5]:+"${params[5]}"}
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -n | tail -1; }

# workload: description | recording | edf2wav options | floor arguments (c1 c2 k filter fc rate)
# | the largest ratio to the floor's time. A workload the floor cannot run (floor arguments
# "-") is held to another workload of the same run instead: target "W1a:1.30" is at most
# 1.30 times edf2wav's time on W1a (which must run first), and its peak memory at most W1a's
# + 16 MiB.
workloads=(
  "W1a|one signal of 32, filter on, k = 1 (-p 44100)|w1|-p 44100|1 0 1 1 0.01 44100|0.70"
  "W1bdf|W1a's signal from the 24-bit W1, filter on, k = 1 (-p 44100)|w1bdf|-p 44100|-|W1a:1.30"
  "W1b|one signal of 32, filter on, k = 2 (-p eeg)|w1|-p eeg|1 0 2 1 0.01 25600|0.70"
  "W2|signals 1 and 2 in stereo, filter on, k = 1|w1|-p 44100 -s 2|1 2 1 1 0.01 44100|0.65"
  "W3|one signal of 4 in 0.1 s records, filter on, k = 2 (-p eeg)|w3|-p eeg|1 0 2 1 0.01 50000|1.25"
  "W4|the whole 100 MB signal, filter on, k = 1|w4|-p 44100|1 0 1 1 0.01 44100|0.90"
  "W4n|the whole 100 MB signal, no filter, k = 1|w4|-p 44100 --no-highpass|1 0 1 0 0.01 44100|1.25"
)
# Peak memory may exceed the floor's by this much (KiB): the ring of records read ahead,
# the threads' stacks.
mem_margin_kib=$((16 * 1024))

# Adds a workload's row from times_cmd, times_floor, mem_cmd, mem_floor (one entry a run)
# and output_bytes: median times, the ratio and the peak memory; the verdict compares the
# ratio with `target` and, given "memory", the peak memory with the floor's + 16 MiB. A
# target "NAME:RATIO" compares with workload NAME's edf2wav instead of the floor (its time
# and memory stand in the floor's columns).
declare -A median_cmd=() peak_cmd=()
add_result() {
  local name="$1" what="$2" target="$3" check="$4"
  local t_cmd t_floor m_cmd m_floor ratio verdict="ok" against="" than=""
  t_cmd=$(printf '%s\n' "${times_cmd[@]}" | median)
  m_cmd=$(printf '%s\n' "${mem_cmd[@]}" | maximum)
  median_cmd[$name]="$t_cmd" peak_cmd[$name]="$m_cmd"
  if [[ "$target" == *:* ]]; then
    against="${target%%:*}" target="${target#*:}" than=" of $against"
    t_floor="${median_cmd[$against]:-0}" m_floor="${peak_cmd[$against]:-0}"
    what="$what; vs $against"
  else
    t_floor=$(printf '%s\n' "${times_floor[@]}" | median)
    m_floor=$(printf '%s\n' "${mem_floor[@]}" | maximum)
  fi
  ratio=$(awk -v a="$t_cmd" -v b="$t_floor" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  if [ -n "$against" ] && [ "$t_floor" = 0 ]; then
    verdict="no $against in this run to compare with"
    missed=$((missed + 1))
  elif awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r > t) }'; then
    verdict="SLOWER than ${target}x$than"
    missed=$((missed + 1))
  fi
  if [ "$check" = memory ] && [ "$m_cmd" -gt $((m_floor + mem_margin_kib)) ]; then
    verdict="$verdict; peak memory above the floor's + 16 MiB"
    missed=$((missed + 1))
  fi
  results+=("$(printf '| %-4s | %-58s | %8.3f | %8.3f | %5s | %8.1f | %8.1f | %9.1f | %s |' \
    "$name" "$what" "$t_cmd" "$t_floor" "$ratio" "$(awk -v k="$m_cmd" 'BEGIN{print k/1024}')" \
    "$(awk -v k="$m_floor" 'BEGIN{print k/1024}')" "$(awk -v b="$output_bytes" 'BEGIN{print b/1048576}')" "$verdict")")
  echo "${results[-1]}" >&2
}

status=0   # 1 when a run failed or wrote other bytes than the floor
missed=0   # targets missed (reported, not an error)
results=()
for entry in "${workloads[@]}"; do
  IFS='|' read -r name what rec options floorArgs target <<<"$entry"
  wanted "$name" || continue
  make_recording "$rec"
  read -r -a params <<<"${recording[$rec]}"
  input="$work/${params[0]}"
  read -r -a opts <<<"$options"
  read -r -a fargs <<<"$floorArgs"

  times_cmd=() times_floor=() mem_cmd=() mem_floor=()
  # Warm the page cache once for both, then alternate the runs; the output of the run
  # before goes to disk first, so that no run pays for another's write-back.
  if [ "$floorArgs" = - ]; then
    "$edf2wav" -q -f "${opts[@]}" -o "$work/edf2wav.wav" "$input"
  else
    "$floor" "$input" "$work/floor.wav" "${fargs[@]}"
  fi
  for ((i = 0; i < repeats; i++)); do
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f "${opts[@]}" -o "$work/edf2wav.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: $name: edf2wav exited with $rc" >&2; status=1; }
    times_cmd+=("$t") mem_cmd+=("$m")
    [ "$floorArgs" = - ] && continue
    sync
    read -r t m rc < <("$runner" "$floor" "$input" "$work/floor.wav" "${fargs[@]}")
    [ "$rc" = 0 ] || { echo "run-bench: $name: the floor exited with $rc" >&2; status=1; }
    times_floor+=("$t") mem_floor+=("$m")
  done
  if [ "$floorArgs" != - ] && ! cmp -s "$work/edf2wav.wav" "$work/floor.wav"; then
    echo "run-bench: $name: edf2wav and the floor wrote different files" >&2
    status=1
  fi
  output_bytes=$(stat -c %s "$work/edf2wav.wav")
  add_result "$name" "$what" "$target" memory
done

# W1n: W1a normalised (--normalize: a first pass that filters and sums without writing, then
# the writing pass) against W1a as recorded, both timed in this run; at most 2.1 times its time.
if wanted W1n; then
  make_recording w1
  input="$work/w1.edf"
  times_cmd=() times_floor=() mem_cmd=() mem_floor=()
  "$edf2wav" -q -f -p 44100 -o "$work/w1a.wav" "$input"
  for ((i = 0; i < repeats; i++)); do
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -p 44100 --normalize -o "$work/w1n.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: W1n: edf2wav --normalize exited with $rc" >&2; status=1; }
    times_cmd+=("$t") mem_cmd+=("$m")
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -p 44100 -o "$work/w1a.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: W1n: edf2wav exited with $rc" >&2; status=1; }
    times_floor+=("$t") mem_floor+=("$m")
  done
  output_bytes=$(stat -c %s "$work/w1n.wav")
  add_result W1n "W1a normalised (--normalize); vs W1a as recorded" 2.10 memory
fi

# W1bp and W1zp: W1a with the filters for listening, a 4th-order band-pass from 0.5 to 40 Hz
# causal (at most 1.5 times W1a's time) and zero-phase (at most 2.5 times, and its peak memory
# at most 128 MiB: the filtered stretch kept as floats, 88 MB), each against W1a as recorded,
# the runs interleaved in this run.
band_pair() {
  local name="$1" what="$2" target="$3" cap_kib="$4"
  shift 4
  make_recording w1
  input="$work/w1.edf"
  times_cmd=() times_floor=() mem_cmd=() mem_floor=()
  "$edf2wav" -q -f -p 44100 -o "$work/w1a.wav" "$input"
  for ((i = 0; i < repeats; i++)); do
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -p 44100 "$@" -o "$work/$name.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: $name: edf2wav $* exited with $rc" >&2; status=1; }
    times_cmd+=("$t") mem_cmd+=("$m")
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -p 44100 -o "$work/w1a.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: $name: edf2wav exited with $rc" >&2; status=1; }
    times_floor+=("$t") mem_floor+=("$m")
  done
  output_bytes=$(stat -c %s "$work/$name.wav")
  add_result "$name" "$what" "$target" time-only
  local peak
  peak=$(printf '%s\n' "${mem_cmd[@]}" | maximum)
  if [ -n "$cap_kib" ] && [ "$peak" -gt "$cap_kib" ]; then
    results[-1]="${results[-1]% |}; peak memory above $((cap_kib / 1024)) MiB |"
    echo "run-bench: $name: peak memory $((peak / 1024)) MiB above $((cap_kib / 1024)) MiB" >&2
    missed=$((missed + 1))
  fi
  rm -f "$work/$name.wav"
}
if wanted W1bp; then
  band_pair W1bp "W1a, band-pass 0.5 to 40 Hz, order 4; vs W1a" 1.50 "" --bandpass 0.5 40
fi
if wanted W1zp; then
  band_pair W1zp "W1a, the same zero-phase; vs W1a" 2.50 $((128 * 1024)) \
    --bandpass 0.5 40 --zero-phase
fi
# W1ref: W1a against the average of W1's 32 signals (--ref average: every signal read once a
# record, their physical values averaged), at most 2 times W1a's time, the runs interleaved.
if wanted W1ref; then
  band_pair W1ref "W1a less the average of the 32 signals; vs W1a" 2.00 "" --ref average
fi

# W1r: W1b subsampled without aliasing (--resample: a low-pass and decimation by k = 2 in
# place of the sum) against W1b summed, both timed in this run; at most 1.5 times its time.
if wanted W1r; then
  make_recording w1
  input="$work/w1.edf"
  times_cmd=() times_floor=() mem_cmd=() mem_floor=()
  "$edf2wav" -q -f -p eeg -o "$work/w1b.wav" "$input"
  for ((i = 0; i < repeats; i++)); do
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -p eeg --resample -o "$work/w1r.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: W1r: edf2wav --resample exited with $rc" >&2; status=1; }
    times_cmd+=("$t") mem_cmd+=("$m")
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -p eeg -o "$work/w1b.wav" "$input")
    [ "$rc" = 0 ] || { echo "run-bench: W1r: edf2wav exited with $rc" >&2; status=1; }
    times_floor+=("$t") mem_floor+=("$m")
  done
  if [ "$(stat -c %s "$work/w1r.wav")" != "$(stat -c %s "$work/w1b.wav")" ]; then
    echo "run-bench: W1r: --resample wrote another size than the sum" >&2
    status=1
  fi
  output_bytes=$(stat -c %s "$work/w1r.wav")
  add_result W1r "W1b subsampled without aliasing (--resample); vs W1b" 1.50 memory
fi

# W5: 16 one-hour recordings of 8 signals at 256 Hz, all converted by one command: at once
# (-j left to its default, the number of cores) against one at a time (-j 1).
if wanted W5; then
  w5_inputs=()
  for ((i = 1; i <= 16; i++)); do
    w5_inputs+=("$work/w5_$i.edf")
    [ -f "$work/w5_$i.edf" ] || "$gen" "$work/w5_$i.edf" 8 256 1 3600
  done
  times_cmd=() times_floor=() mem_cmd=() mem_floor=()
  # Warm the page cache, and keep the files written one at a time to compare.
  "$edf2wav" -q -f -j 1 "${w5_inputs[@]}"
  mkdir -p "$work/w5_one"
  for ((i = 1; i <= 16; i++)); do mv "$work/w5_$i.wav" "$work/w5_one/"; done
  for ((i = 0; i < repeats; i++)); do
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f "${w5_inputs[@]}")
    [ "$rc" = 0 ] || { echo "run-bench: W5: edf2wav exited with $rc" >&2; status=1; }
    times_cmd+=("$t") mem_cmd+=("$m")
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f -j 1 "${w5_inputs[@]}")
    [ "$rc" = 0 ] || { echo "run-bench: W5: edf2wav -j 1 exited with $rc" >&2; status=1; }
    times_floor+=("$t") mem_floor+=("$m")
  done
  "$edf2wav" -q -f "${w5_inputs[@]}"
  for ((i = 1; i <= 16; i++)); do
    if ! cmp -s "$work/w5_$i.wav" "$work/w5_one/w5_$i.wav"; then
      echo "run-bench: W5: w5_$i.wav differs between -j 1 and at once" >&2
      status=1
    fi
  done
  output_bytes=$(cat "$work"/w5_*.wav | wc -c)
  add_result W5 "16 recordings of 1 h, 8 signals at 256 Hz; vs -j 1" 0.60 time-only
fi

# W1each: every signal of W1 in one run (--each: the recording read once, the signals' runs
# spread over the cores) against its 32 single-signal conversions run one after the other, both
# timed in this run; at most 0.60 times their time, each file the bytes of its conversion alone.
# KORVANE_BENCH_EACH_RECORDING=w1h runs it on a one-hour recording of the same shape instead.
if wanted W1each; then
  each_rec="${KORVANE_BENCH_EACH_RECORDING:-w1}"
  make_recording "$each_rec"
  read -r -a params <<<"${recording[$each_rec]}"
  each_input="$work/${params[0]}" each_signals="${params[1]}"
  rm -rf "$work/each" "$work/alone"
  mkdir -p "$work/each" "$work/alone"
  times_cmd=() times_floor=() mem_cmd=() mem_floor=()
  for ((i = 0; i < repeats; i++)); do
    sync
    read -r t m rc < <("$runner" "$edf2wav" -q -f --each -o "$work/each/" "$each_input")
    [ "$rc" = 0 ] || { echo "run-bench: W1each: edf2wav --each exited with $rc" >&2; status=1; }
    times_cmd+=("$t") mem_cmd+=("$m")
    sync
    read -r t m rc < <("$runner" bash -c \
      'for ((n = 1; n <= $3; n++)); do "$0" -q -f -c "$n" -o "$1/$n.wav" "$2" || exit 1; done' \
      "$edf2wav" "$work/alone" "$each_input" "$each_signals")
    [ "$rc" = 0 ] || { echo "run-bench: W1each: a single conversion exited with $rc" >&2; status=1; }
    times_floor+=("$t") mem_floor+=("$m")
  done
  for ((n = 1; n <= each_signals; n++)); do
    each_file=$(printf '%s/%s_%0*d_' "$work/each" "$(basename "${params[0]}" .edf)" \
      "${#each_signals}" "$n")
    if ! cmp -s "$each_file"*.wav "$work/alone/$n.wav"; then
      echo "run-bench: W1each: the file of signal $n differs from its conversion alone" >&2
      status=1
    fi
  done
  output_bytes=$(cat "$work"/each/*.wav | wc -c)
  add_result W1each "every signal (--each); vs 32 single conversions" 0.60 time-only
fi

# WC: the main window's Convert of W1 with W1a's settings (-p 44100), offscreen, from the click
# to "Conversion complete", against edf2wav's W1a in this run: at most 0.05 s longer.
window_line=""
if wanted WC && [ -x "$build/bench/korvane_windowconvert" ] && [ -n "${median_cmd[W1a]:-}" ]; then
  if out=$(QT_QPA_PLATFORM=offscreen "$build/bench/korvane_windowconvert" \
      --recording="$work/w1.edf" --output="$work/window.wav" \
      --benchmark_repetitions="$repeats" --benchmark_report_aggregates_only=true 2>/dev/null); then
    window_s=$(awk '$1 ~ /^WindowConvert.*_median$/ {
      v = $2; u = $3; if (u == "ms") v /= 1000; else if (u == "us") v /= 1e6; printf "%.3f", v; exit }' <<<"$out")
    window_line="The window's Convert of W1 (median of $repeats runs): ${window_s} s against edf2wav's ${median_cmd[W1a]} s on W1a, $(awk -v a="$window_s" -v b="${median_cmd[W1a]}" 'BEGIN { printf "%+.3f", a - b }') s (target at most +0.050 s)"
    "$edf2wav" -q -f -p 44100 -o "$work/w1a.wav" "$work/w1.edf"
    if ! cmp -s "$work/window.wav" "$work/w1a.wav"; then
      echo "run-bench: WC: the window and edf2wav wrote different files" >&2
      status=1
    fi
    if awk -v a="$window_s" -v b="${median_cmd[W1a]}" 'BEGIN { exit !(a > b + 0.05) }'; then
      window_line="$window_line; SLOWER than its target"
      missed=$((missed + 1))
    fi
  else
    echo "run-bench: WC: the window's Convert benchmark failed" >&2
    status=1
  fi
fi

echo
echo "edf2wav against the floor, median of $repeats runs each ($(nproc) cores, $(uname -m))"
echo
echo "| load | what | edf2wav s | floor s | ratio | edf2wav MiB | floor MiB | output MiB | verdict |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${results[@]}"
[ -z "$window_line" ] || { echo; echo "$window_line"; }

# Median wall-clock time of a benchmark in ms, from the console table.
median_ms() {
  awk -v name="$1" '$1 ~ ("^" name ".*_median$") {
    v = $2; u = $3
    if (u == "us") v /= 1000; else if (u == "ns") v /= 1e6; else if (u == "s") v *= 1000
    printf "%.3f", v; exit }'
}

# Runs a Google Benchmark program on W1 and reports the medians of its open and redraw
# benchmarks against their targets (1500 ms and 50 ms); FILTER (optional) picks its benchmarks:
#   preview_bench NAME PROGRAM OPEN_BENCHMARK REDRAW_BENCHMARK TITLE OPEN_TEXT REDRAW_TEXT WHAT [FILTER]
preview_bench() {
  local name="$1" program="$2" open_bench="$3" redraw_bench="$4" title="$5" open_text="$6"
  local redraw_text="$7" what_failed="$8" filter="${9:-.}" out open_ms redraw_ms
  wanted "$name" && [ -x "$program" ] || return 0
  make_recording w1
  if out=$(QT_QPA_PLATFORM=offscreen "$program" --recording="$work/w1.edf" \
      --benchmark_filter="$filter" \
      --benchmark_repetitions="$repeats" --benchmark_report_aggregates_only=true 2>/dev/null); then
    open_ms=$(median_ms "$open_bench" <<<"$out")
    redraw_ms=$(median_ms "$redraw_bench" <<<"$out")
    echo
    echo "$title (median of $repeats runs): $open_text ${open_ms} ms" \
      "(target 1500 ms); $redraw_text ${redraw_ms} ms (target 50 ms)"
    if awk -v o="$open_ms" -v r="$redraw_ms" 'BEGIN { exit !(o > 1500 || r > 50) }'; then
      echo "$name: SLOWER than its target"
      missed=$((missed + 1))
    fi
  else
    echo "run-bench: $name: $what_failed failed" >&2
    status=1
  fi
}

# P1: what a signal preview does before its first drawing on W1 (open, annotations, the
# envelope of signal 1; target under 1.5 s), and a redraw of 1920 columns from the envelope
# (its share of the 50 ms a redraw may take), with Google Benchmark.
preview_bench P1 "$build/bench/korvane_previewbench" PreviewOpen PreviewRedraw/3600 "Preview of W1" \
  "open, annotations and envelope" "redraw of an hour from the envelope" "the preview benchmark"

# P2: the preview window itself on W1 (offscreen): from Preview to the first drawing with the
# waveform, the reading thread included (target under 1.5 s), and a zoom with its redraw of a
# 1920-pixel view of one hour (target under 50 ms).
preview_bench P2 "$build/bench/korvane_previewwindow" PreviewWindowOpen \
  PreviewWindowZoomRedraw/3600 "Preview window on W1" "first drawing" \
  "zoom and redraw of an hour" "the preview window benchmark" -PreviewWindowArray

# Runs benchmark BENCH of PROGRAM on W1 with its arguments OFF and ON (the spectral array off
# and on) in one run, the repetitions interleaved; prints TITLE with the ratio of their median
# times against its target of 1.5 and counts a miss; leaves the output in `out`:
#   array_pair NAME PROGRAM BENCH OFF ON TITLE
array_pair() {
  local name="$1" program="$2" bench="$3" off="$4" on="$5" title="$6" off_ms on_ms
  make_recording w1
  if ! out=$(QT_QPA_PLATFORM=offscreen "$program" --recording="$work/w1.edf" \
      --benchmark_filter="^$bench/" --benchmark_repetitions="$repeats" \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      2>/dev/null); then
    echo "run-bench: $name: the spectral array benchmark failed" >&2
    status=1
    return 1
  fi
  off_ms=$(median_ms "$bench/$off/" <<<"$out")
  on_ms=$(median_ms "$bench/$on/" <<<"$out")
  echo
  echo "$title (median of $repeats runs): ${on_ms} ms against ${off_ms} ms without it," \
    "$(awk -v a="$on_ms" -v b="$off_ms" 'BEGIN { printf "%.2f", a / b }')x (target 1.50x)"
  if awk -v a="$on_ms" -v b="$off_ms" 'BEGIN { exit !(a > 1.5 * b) }'; then
    echo "$name: the spectral array SLOWER than its target"
    missed=$((missed + 1))
  fi
}

# P2 with the spectral array: the preview window on W1 (offscreen) from Preview until both the
# waveform and the spectral array of signal 1 are drawn in a view 1600 pixels wide (the whole
# recording's array made in the envelope's read), against the same window with the waveform
# alone: at most 1.5 times as long.
if wanted P2 && [ -x "$build/bench/korvane_previewwindow" ]; then
  array_pair P2 "$build/bench/korvane_previewwindow" PreviewWindowArray 0 1 \
    "Preview window on W1 until the waveform and the spectral array are drawn" || true
fi

# P3: the preview's load of W1 as the window starts it (annotations, then the envelope of
# signal 1) with the whole recording's spectral array in 1600 columns made in the same read,
# against the same load without it: at most 1.5 times as long, the array at most 64 MiB.
if wanted P3 && [ -x "$build/bench/korvane_previewbench" ] &&
    array_pair P3 "$build/bench/korvane_previewbench" PreviewLoad 0 1600 \
      "Preview's load of W1 with the spectral array"; then
  array_mib=$(awk '$1 ~ /^PreviewLoad\/1600\/.*_median$/ {
    for (i = 1; i <= NF; ++i) if (sub(/^array_MiB=/, "", $i)) { printf "%.1f", $i; exit } }' <<<"$out")
  echo "The array of W1's signal 1 in 1600 columns: ${array_mib} MiB (target 64 MiB)"
  if awk -v m="$array_mib" 'BEGIN { exit !(m > 64) }'; then
    echo "P3: the array LARGER than its target"
    missed=$((missed + 1))
  fi
fi

echo
echo "Targets missed: $missed (time at most the row's ratio of the floor: W1 0.70, W2 0.65, W4 0.90,"
echo "W1bp at most 1.50 and W1zp 2.50 of W1a as recorded (W1zp's peak memory at most 128 MiB);"
echo "W1ref (the average reference) at most 2.00 of W1a as recorded;"
echo "W1n at most 2.10 of W1a as recorded; W1r 1.50 of W1b; W3 and W4n 1.25; W1bdf at most 1.30 of W1a's edf2wav"
echo "time; W5 at most 0.60 of one at a time, and W1each 0.60 of its 32 single conversions one"
echo "after the other, whose time the floor column holds there (W1a's for"
echo "W1bdf); the window's Convert of W1 (WC) at most 0.05 s above edf2wav's W1a;"
echo "peak memory at most the floor's + 16 MiB; the preview of W1 under 1.5 s, with the spectral"
echo "array at most 1.50 of it without (its load, P3, and the window until both are drawn, P2),"
echo "the array at most 64 MiB)"
exit "$status"
