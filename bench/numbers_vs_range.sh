#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A list of random 27-digit numbers (--numbers=FILE) against a range of the
# same count, both on one worker, rows to /dev/null:
#
#   bench/numbers_vs_range.sh [COUNT] [PAIRS]
#
# Makes COUNT (default 100000) random numbers from 10^26 to 10^27 - 1 (a
# fixed seed), checks that the list's rows are those of `scan N` for a
# sample of its lines, then times PAIRS (default 7) interleaved runs of the
# two (the list first in odd pairs, the range first in even ones) and
# prints the medians and the median of the per-pair ratios list / range,
# also with the time of a one-number run of each taken off both (the
# program's start, which the target leaves out).
# With CORVANIC_CALLGRIND=1 it also counts the instructions of both under
# callgrind over COUNT / 10 numbers, less those of a run of one number (the
# program's start), and prints them per number. CORVANIC_BUILD_DIR chooses
# the build (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
bin=$build/corvanictest
count=${1:-100000}
pairs=${2:-7}
[[ -x $bin ]] || { echo "numbers_vs_range: $bin is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# COUNT random numbers of 27 digits, one a line.
make_list() {
  awk -v n="$1" -v seed=23 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++) {
      line = 1 + int(rand() * 9)
      for (d = 1; d < 27; d++) line = line int(rand() * 10)
      print line
    }
  }'
}
# 10^26 + k as decimal text.
range_end() { printf '1%026d' "$1"; }

make_list "$count" >"$work/list"
first=$(range_end 0)
last=$(range_end "$((count - 1))")

# The list's rows are those of each line's own scan (a sample of lines).
for k in 1 2 3 $((count / 2)) "$count"; do
  number=$(sed -n "${k}p" "$work/list")
  sed -n "1p;${k}p" "$work/list" >"$work/two"
  if ! cmp -s <("$bin" scan --jobs=1 --numbers="$work/two" 2>/dev/null) \
              <({ "$bin" scan --jobs=1 "$(head -1 "$work/list")"; "$bin" scan --jobs=1 "$number"; } 2>/dev/null); then
    echo "numbers_vs_range: the rows of line $k ($number) differ from its own scan" >&2
    exit 1
  fi
done

head -n 1 "$work/list" >"$work/one"
# Nanoseconds of one run of the command.
timed() {
  local a b
  a=$(now_ns); "$bin" scan --jobs=1 "$@" >/dev/null 2>&1; b=$(now_ns)
  echo $((b - a))
}
ratios=() per=() tl=() tr=()
for ((i = 1; i <= pairs; i++)); do
  if ((i % 2)); then
    l=$(timed --numbers="$work/list"); r=$(timed "$first" "$last")
    l1=$(timed --numbers="$work/one"); r1=$(timed "$first")
  else
    r=$(timed "$first" "$last"); l=$(timed --numbers="$work/list")
    r1=$(timed "$first"); l1=$(timed --numbers="$work/one")
  fi
  tl+=($((l / 1000000))); tr+=($((r / 1000000)))
  ratios+=($(awk -v l="$l" -v r="$r" 'BEGIN {printf "%.2f", l / r}'))
  # Less a run of one number each: the cost a number, without the start.
  per+=($(awk -v l="$l" -v r="$r" -v l1="$l1" -v r1="$r1" 'BEGIN {printf "%.2f", (l - l1) / (r - r1)}'))
done
printf '%s numbers: list %s ms, range %s ms, list/range %s (pairs: %s)\n' "$count" \
  "$(median "${tl[@]}")" "$(median "${tr[@]}")" "$(median "${ratios[@]}")" "${ratios[*]}"
printf '%s numbers, less the start of a one-number run: list/range %s (pairs: %s)\n' "$count" \
  "$(median "${per[@]}")" "${per[*]}"

if [[ ${CORVANIC_CALLGRIND:-0} == 1 ]]; then
  small=$((count / 10))
  head -n "$small" "$work/list" >"$work/small"
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" scan --jobs=1 "$@" 2>&1 >/dev/null |
      awk '/Collected :/ {print $4}'
  }
  base=$(instructions "$first")
  il=$(instructions --numbers="$work/small")
  ir=$(instructions "$first" "$(range_end "$((small - 1))")")
  bl=$(instructions --numbers="$work/one")
  awk -v n="$small" -v il="$il" -v ir="$ir" -v bl="$bl" -v br="$base" 'BEGIN {
    l = (il - bl) / n; r = (ir - br) / n
    printf "instructions a number over %d numbers: list %.0f, range %.0f, list/range %.2f\n", n, l, r, l / r
  }'
fi
