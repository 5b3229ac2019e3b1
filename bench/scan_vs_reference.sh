#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The headless default scan against the tight reference loop of
# bench/reference/reference_scan.cpp, which writes the same rows with plain
# 128-bit arithmetic (GMP's mpz_powm from 2^64 on):
#
#   bench/scan_vs_reference.sh [PAIRS] [COUNT]
#
# For each of the ranges near 10^11, 10^18 and 10^26 (COUNT numbers each,
# default 1,000,000; 200,000 near 10^26) it first checks that both write
# byte-identical rows, then times PAIRS interleaved runs of the two (default
# 9; scan first in odd pairs, reference first in even ones), rows to
# /dev/null, and prints the median of the per-pair time ratios scan /
# reference with the medians of both times. With CORVANIC_CALLGRIND=1 it
# also counts instructions of both under callgrind over a range a twentieth
# as long (instruction counts are free of the machine's noise).
# CORVANIC_BUILD_DIR chooses the build (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
pairs=${1:-9}
count=${2:-1000000}
scan=$build/corvanictest
reference=$build/bench/reference_scan
for p in "$scan" "$reference"; do
  [[ -x $p ]] || { echo "scan_vs_reference: $p is missing; build it first" >&2; exit 1; }
done

now_ns() { date +%s%N; }
# 10^e + k as decimal text, for k < 10^e (beyond the shell's integers).
power_plus() { printf '1%0*d' "$1" "$2"; }

compare() {  # label exponent count: the count numbers from 10^exponent on
  local label=$1 e=$2 n=$3 start end
  start=$(power_plus "$e" 0)
  end=$(power_plus "$e" "$((n - 1))")
  if ! cmp -s <("$scan" scan --jobs=1 "$start" "$end" 2>/dev/null) <("$reference" "$start" "$end"); then
    echo "scan_vs_reference: the rows of $start..$end differ" >&2
    exit 1
  fi
  local ratios=() ts=() tr=()
  for ((i = 1; i <= pairs; i++)); do
    local a b c d
    if ((i % 2)); then
      a=$(now_ns); "$scan" scan --jobs=1 "$start" "$end" >/dev/null 2>&1; b=$(now_ns)
      c=$(now_ns); "$reference" "$start" "$end" >/dev/null; d=$(now_ns)
    else
      c=$(now_ns); "$reference" "$start" "$end" >/dev/null; d=$(now_ns)
      a=$(now_ns); "$scan" scan --jobs=1 "$start" "$end" >/dev/null 2>&1; b=$(now_ns)
    fi
    ts+=($(((b - a) / 1000000))); tr+=($(((d - c) / 1000000)))
    ratios+=($(awk -v s=$((b - a)) -v r=$((d - c)) 'BEGIN {printf "%.3f", s / r}'))
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
  printf '%-6s %s..%s: scan %s ms, reference %s ms (medians), ratio %s (median of %d pairs: %s)\n' \
    "$label" "$start" "$end" "$(median "${ts[@]}")" "$(median "${tr[@]}")" \
    "$(median "${ratios[@]}")" "$pairs" "${ratios[*]}"
  if [[ ${CORVANIC_CALLGRIND:-0} == 1 ]]; then
    local small_end irs irr
    small_end=$(power_plus "$e" "$((n / 20 - 1))")
    irs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$scan" scan --jobs=1 "$start" "$small_end" \
          2>&1 >/dev/null | awk '/Collected :/ {print $4}')
    irr=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$reference" "$start" "$small_end" \
          2>&1 >/dev/null | awk '/Collected :/ {print $4}')
    printf '%-6s instructions over %s..%s: scan %s, reference %s, ratio %s\n' "$label" "$start" \
      "$small_end" "$irs" "$irr" "$(awk -v a="$irs" -v b="$irr" 'BEGIN {printf "%.3f", a / b}')"
  fi
}

compare "10^11" 11 "$count"
compare "10^18" 18 "$count"
compare "10^26" 26 "$((count / 5))"
