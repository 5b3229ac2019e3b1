#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The one-core headless scan of an earlier build (default the baseline binary
# /work/baseline/corvanictest, or OLD=...) against this build, on the option
# sets the batch engine is measured by:
#
#   bench/batch_speed.sh [PAIRS] [SCALE]
#
# For each option set and range it first checks that both builds write the
# same bytes, then times PAIRS interleaved runs of the two (default 7; the
# old build first in odd pairs, the new one first in even ones), rows to
# /dev/null, --jobs=1 (or as the label says), and prints the median of the per-pair ratios old / new
# with the medians of both times. SCALE (default 1) multiplies every range's
# length. With CORVANIC_CALLGRIND=1 it also counts both builds' instructions
# under callgrind over a range a tenth as long. CORVANIC_BUILD_DIR chooses
# the new build (default build/); ONLY=regex runs only matching labels.
# With CORVANIC_REFERENCE=1 it also times this build's scan against
# bench/reference/batch_reference.cpp (the batch engine alone on one thread)
# on the default options: scan / reference. SETS=lists measures chosen
# lists and JSON lines instead (bench/batch_lists_speed.sh), some of them on
# eight workers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
old=${OLD:-/work/baseline/corvanictest}
new=$build/corvanictest
pairs=${1:-7}
scale=${2:-1}
for p in "$old" "$new"; do
  [[ -x $p ]] || { echo "batch_speed: $p is missing" >&2; exit 1; }
done

now_ns() { date +%s%N; }
# 10^e + k as decimal text, for k < 10^e.
power_plus() { printf '1%0*d' "$1" "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

measure() {  # label exponent count options... (JOBS=N: N workers, default 1)
  local label=$1 e=$2 n=$3 jobs=${JOBS:-1}
  shift 3
  if [[ -n ${ONLY:-} && ! $label =~ $ONLY ]]; then return; fi
  n=$((n * scale))
  local start end
  start=$(power_plus "$e" 0)
  end=$(power_plus "$e" "$((n - 1))")
  if ! cmp -s <("$old" scan --jobs="$jobs" "$@" "$start" "$end" 2>/dev/null) \
              <("$new" scan --jobs="$jobs" "$@" "$start" "$end" 2>/dev/null); then
    echo "batch_speed: the rows of $label $start..$end differ" >&2
    exit 1
  fi
  local ratios=() to=() tn=() a b c d
  for ((i = 1; i <= pairs; i++)); do
    if ((i % 2)); then
      a=$(now_ns); "$old" scan --jobs="$jobs" "$@" "$start" "$end" >/dev/null 2>&1; b=$(now_ns)
      c=$(now_ns); "$new" scan --jobs="$jobs" "$@" "$start" "$end" >/dev/null 2>&1; d=$(now_ns)
    else
      c=$(now_ns); "$new" scan --jobs="$jobs" "$@" "$start" "$end" >/dev/null 2>&1; d=$(now_ns)
      a=$(now_ns); "$old" scan --jobs="$jobs" "$@" "$start" "$end" >/dev/null 2>&1; b=$(now_ns)
    fi
    to+=($(((b - a) / 1000000))); tn+=($(((d - c) / 1000000)))
    ratios+=($(awk -v o=$((b - a)) -v w=$((d - c)) 'BEGIN {printf "%.2f", o / w}'))
  done
  printf '%-28s %s numbers from %s: old %s ms, new %s ms, old/new %s (pairs: %s)\n' \
    "$label" "$n" "$start" "$(median "${to[@]}")" "$(median "${tn[@]}")" \
    "$(median "${ratios[@]}")" "${ratios[*]}"
  if [[ ${CORVANIC_CALLGRIND:-0} == 1 ]]; then
    local small_end io in
    small_end=$(power_plus "$e" "$((n / 10 - 1))")
    io=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$old" scan --jobs="$jobs" "$@" "$start" \
         "$small_end" 2>&1 >/dev/null | awk '/Collected :/ {print $4}')
    in=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$new" scan --jobs="$jobs" "$@" "$start" \
         "$small_end" 2>&1 >/dev/null | awk '/Collected :/ {print $4}')
    printf '%-28s instructions over %s numbers: old %s, new %s, old/new %s\n' "$label" "$((n / 10))" \
      "$io" "$in" "$(awk -v a="$io" -v b="$in" 'BEGIN {printf "%.2f", a / b}')"
  fi
}

if [[ ${CORVANIC_REFERENCE:-0} == 1 ]]; then
  reference=$build/bench/batch_reference
  for e in 11 18 26; do
    n=$((e == 26 ? 200000 * scale : 1000000 * scale))
    start=$(power_plus "$e" 0); end=$(power_plus "$e" "$((n - 1))")
    cmp -s <("$new" scan --jobs=1 "$start" "$end" 2>/dev/null) <("$reference" "$start" "$end") ||
      { echo "batch_speed: the reference's rows of $start..$end differ" >&2; exit 1; }
    ratios=(); ts=(); tr=()
    for ((i = 1; i <= pairs; i++)); do
      a=$(now_ns); "$new" scan --jobs=1 "$start" "$end" >/dev/null 2>&1; b=$(now_ns)
      "$reference" "$start" "$end" >/dev/null; c=$(now_ns)
      ts+=($(((b - a) / 1000000))); tr+=($(((c - b) / 1000000)))
      ratios+=($(awk -v s=$((b - a)) -v r=$((c - b)) 'BEGIN {printf "%.2f", s / r}'))
    done
    printf 'reference 10^%s: scan %s ms, reference %s ms, scan/reference %s (pairs: %s)\n' "$e" \
      "$(median "${ts[@]}")" "$(median "${tr[@]}")" "$(median "${ratios[@]}")" "${ratios[*]}"
  done
fi

if [[ ${SETS:-} == lists ]]; then
  for e in 11 18; do
    measure "--lists=primes,composites 10^$e" "$e" 1000000 --lists=primes,composites
    measure "--lists=pseudoprimes 10^$e" "$e" 1000000 --lists=pseudoprimes
    measure "--format=jsonl 10^$e" "$e" 1000000 --format=jsonl
    measure "--format=jsonl --lists=verdict,primes 10^$e" "$e" 1000000 --format=jsonl \
      --lists=verdict,primes
    measure "defaults 10^$e" "$e" 1000000
    measure "--quiet 10^$e" "$e" 1000000 --quiet
  done
  JOBS=8 measure "--jobs=8 --format=jsonl 10^11" 11 10000000 --format=jsonl
  JOBS=8 measure "--jobs=8 --lists=primes 10^18" 18 10000000 --lists=primes
  exit 0
fi
measure "defaults 10^11" 11 1000000
measure "defaults 10^18" 18 1000000
measure "defaults 10^26" 26 200000
measure "--no-base6 --mode=all 10^11" 11 1000000 --no-base6 --mode=all
measure "--no-base6 --mode=all 10^18" 18 1000000 --no-base6 --mode=all
measure "--root 10^11" 11 100000 --root
measure "--root 10^18" 18 2000 --root
measure "--bases=3 10^11" 11 1000000 --bases=3
measure "--bases=3 10^18" 18 1000000 --bases=3
measure "--logb=e --logx=*3 10^11" 11 1000000 --logb=e '--logx=*3'
measure "--logb=e --logx=*3 10^18" 18 1000000 --logb=e '--logx=*3'
