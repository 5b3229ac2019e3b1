#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How --jobs=8 scales against --jobs=1 of the same build.
#
#   bench/jobs_scaling.sh [PROGRAM] [PAIRS]
#
# PROGRAM defaults to build/corvanictest, PAIRS (at least 7) to 9.
#
# 1. PAIRS interleaved pairs of a default scan of 10^11 .. 10^11 + 2*10^7,
#    rows to /dev/null: --jobs=1, then --jobs=8, each under `perf stat`
#    (task-clock: the CPU time of every thread). Printed per pair: both
#    wall times and task-clocks, the speed-up (wall 1 / wall 8) and the CPU
#    ratio (task-clock 8 / task-clock 1), with the load average; then the
#    medians of both ratios over the pairs. Targets: speed-up >= 6.8, CPU
#    ratio <= 1.15.
# 2. With valgrind: the instructions of both over 10^11 .. 10^11 + 2*10^6
#    (callgrind runs the threads one at a time, so the ratio is the extra
#    work of eight workers, whatever the machine's load).
# 3. The peak memory of --jobs=all over 10^8 numbers from 10^18, rows to
#    /dev/null (target: at most 64 MB).
#
# CORVANIC_BENCH_SKIP=callgrind,rss leaves steps out.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$root/build/corvanictest}"
pairs="${2:-9}"
skip="${CORVANIC_BENCH_SKIP:-}"
start=100000000000
end=100020000000

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# "WALL_SECONDS TASK_CLOCK_MS" of one run of the scan with --jobs=$1, as
# perf stat counts them.
timed() {
  local out
  out=$(mktemp)
  perf stat -e task-clock -o "$out" "$program" scan --jobs="$1" "$start" "$end" >/dev/null 2>&1
  awk '/task-clock/ { gsub(",", "", $1); task = $1 } /seconds time elapsed/ { wall = $1 }
       END { printf "%.4f %.1f", wall, task }' "$out"
  rm -f "$out"
}

echo "== $pairs interleaved pairs: scan --jobs=1 / --jobs=8 of $start .. $end ($(nproc) CPUs)"
speedups="" cpus=""
for ((i = 1; i <= pairs; i++)); do
  read -r w1 c1 <<<"$(timed 1)"
  read -r w8 c8 <<<"$(timed 8)"
  s=$(awk -v a="$w1" -v b="$w8" 'BEGIN { printf "%.3f", a / b }')
  c=$(awk -v a="$c1" -v b="$c8" 'BEGIN { printf "%.3f", b / a }')
  printf 'pair %d  load %s  J=1 %.3f s %6.0f ms CPU  J=8 %.3f s %6.0f ms CPU  speed-up %s  CPU ratio %s\n' \
    "$i" "$(load)" "$w1" "$c1" "$w8" "$c8" "$s" "$c"
  speedups+="$s " cpus+="$c "
done
printf 'median speed-up %s (target >= 6.8), median CPU ratio %s (target <= 1.15), load now %s\n' \
  "$(tr ' ' '\n' <<<"$speedups" | grep . | median)" "$(tr ' ' '\n' <<<"$cpus" | grep . | median)" \
  "$(load)"

if [[ $skip != *callgrind* ]] && command -v valgrind >/dev/null; then
  instructions() {
    local out
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" scan --jobs="$1" \
      "$start" 100002000000 >/dev/null 2>"$out" || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out"
    rm -f "$out"
  }
  i1=$(instructions 1)
  i8=$(instructions 8)
  printf 'instructions over 2*10^6 numbers: J=1 %s, J=8 %s, ratio %s\n' "$i1" "$i8" \
    "$(awk -v a="$i1" -v b="$i8" 'BEGIN { printf "%.3f", b / a }')"
fi

if [[ $skip != *rss* ]]; then
  out=$(mktemp)
  /usr/bin/time -f '%M %e' -o "$out" "$program" scan --jobs=all 1000000000000000000 \
    1000000000099999999 >/dev/null 2>&1 || true
  read -r kb secs <"$out"
  rm -f "$out"
  printf 'peak RSS of --jobs=all over 10^8 numbers from 10^18: %.1f MB (target <= 64), %s s, load %s\n' \
    "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$secs" "$(load)"
fi
