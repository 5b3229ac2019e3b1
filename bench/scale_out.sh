#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How the headless scan scales with --jobs, and what one worker costs.
#
#   bench/scale_out.sh [BUILD_DIR] [ROUNDS] [BASELINE_PROGRAM]
#
# 1. The curve: a default scan of 10^11 .. 10^11 + 2*10^6 with --jobs 1, 2,
#    4, 8 and all cores, ROUNDS times (default 7), the job counts interleaved
#    within each round so that the machine's noise falls on all of them
#    alike. Medians and the speed-up over --jobs=1 are printed; the target
#    is 0.7 * 8 = 5.6 for --jobs=8 on a machine with 8 or more cores.
# 2. One worker against BASELINE_PROGRAM (an earlier build), if given:
#    ROUNDS interleaved pairs over 10^11 .. 10^11 + 10^6, medians and their
#    ratio, and with valgrind the instructions of both over 2*10^4 numbers.
# 3. With CORVANIC_BENCH_RSS=1: the peak memory of --jobs=all over 10^8
#    numbers with the rows going to /dev/null (target below 200 MB).
#
# Without BUILD_DIR the program is built in build-bench (RelWithDebInfo).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
rounds="${2:-7}"
baseline="${3:-}"
program="$build/corvanictest"

if [[ ! -x $program ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" corvanictest >/dev/null
fi

# Wall seconds of one run of "$@" with stdout to /dev/null; its CPU seconds
# (user and system) go to the file $cpu_log.
cpu_log=$(mktemp)
trap 'rm -f "$cpu_log"' EXIT
seconds_of() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$cpu_log" -a "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}
last_cpu() { tail -n 1 "$cpu_log" | awk '{ printf "%.4f", $1 + $2 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cores=$(nproc)
start=100000000000
end=100002000000
echo "== the curve: default scan of $start .. $end on $cores cores, $rounds rounds"
counts=(1 2 4 8 all)
echo "(load average before: $(cut -d' ' -f1-3 /proc/loadavg); CPU seconds show the work, whatever the load)"
declare -A times cpus
for ((r = 1; r <= rounds; r++)); do
  for jobs in "${counts[@]}"; do
    times[$jobs]+="$(seconds_of "$program" scan --jobs="$jobs" "$start" "$end") "
    cpus[$jobs]+="$(last_cpu) "
  done
done
one=$(tr ' ' '\n' <<<"${times[1]}" | grep . | median)
for jobs in "${counts[@]}"; do
  m=$(tr ' ' '\n' <<<"${times[$jobs]}" | grep . | median)
  c=$(tr ' ' '\n' <<<"${cpus[$jobs]}" | grep . | median)
  printf -- '--jobs=%-4s median %7.3f s  speed-up %5.2f  CPU %7.3f s\n' "$jobs" "$m" \
    "$(awk -v a="$one" -v b="$m" 'BEGIN { print a / b }')" "$c"
done

if [[ -n $baseline ]]; then
  start=100000000000
  end=100001000000
  echo "== one worker against $baseline: $start .. $end, $rounds interleaved pairs"
  old="" new=""
  for ((r = 1; r <= rounds; r++)); do
    old+="$(seconds_of "$baseline" scan "$start" "$end") "
    new+="$(seconds_of "$program" scan --jobs=1 "$start" "$end") "
  done
  mo=$(tr ' ' '\n' <<<"$old" | grep . | median)
  mn=$(tr ' ' '\n' <<<"$new" | grep . | median)
  printf 'baseline median %.3f s, --jobs=1 median %.3f s, ratio %.3f\n' "$mo" "$mn" \
    "$(awk -v a="$mn" -v b="$mo" 'BEGIN { print a / b }')"
  if command -v valgrind >/dev/null; then
    instructions() {
      local out
      out=$(mktemp)
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$out" || true
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out"
      rm -f "$out"
    }
    io=$(instructions "$baseline" scan 100000000000 100000020000)
    in=$(instructions "$program" scan --jobs=1 100000000000 100000020000)
    printf 'instructions over 2*10^4 numbers: baseline %s, --jobs=1 %s, ratio %s\n' "$io" "$in" \
      "$(awk -v a="$in" -v b="$io" 'BEGIN { printf "%.4f", a / b }')"
  fi
fi

if [[ ${CORVANIC_BENCH_RSS:-0} == 1 ]]; then
  echo "== peak memory of --jobs=all over 10^8 numbers, rows to /dev/null"
  /usr/bin/time -f 'peak RSS %M KB, %e s' "$program" scan --jobs=all 100000000000 100099999999 \
    >/dev/null 2>"$build/rss.txt" || true
  tail -n 1 "$build/rss.txt"
fi
