#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The headless scan with chosen lists and JSON lines, an earlier build
# (OLD=..., default the baseline binary /work/baseline/corvanictest)
# against this build, as bench/batch_speed.sh measures the defaults:
#
#   bench/batch_lists_speed.sh [PAIRS] [SCALE]
#
# For each option set and range it first checks that both builds write the
# same bytes, then times PAIRS interleaved runs of the two (default 7; the
# old build first in odd pairs, the new one first in even ones), rows to
# /dev/null, and prints the median of the per-pair ratios old / new with
# the medians of both times. 10^6 numbers from 10^11 and from 10^18 (times
# SCALE), --jobs=1 unless the label says otherwise. CORVANIC_BUILD_DIR
# chooses the new build (default build/); ONLY=regex runs only matching
# labels.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
old=${OLD:-/work/baseline/corvanictest}
new=$build/corvanictest
pairs=${1:-7}
scale=${2:-1}
for p in "$old" "$new"; do
  [[ -x $p ]] || { echo "batch_lists_speed: $p is missing" >&2; exit 1; }
done

now_ns() { date +%s%N; }
power_plus() { printf '1%0*d' "$1" "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

measure() {  # label exponent count jobs options...
  local label=$1 e=$2 n=$3 jobs=$4
  shift 4
  if [[ -n ${ONLY:-} && ! $label =~ $ONLY ]]; then return; fi
  n=$((n * scale))
  local start end
  start=$(power_plus "$e" 0)
  end=$(power_plus "$e" "$((n - 1))")
  if ! cmp -s <("$old" scan --jobs="$jobs" "$@" "$start" "$end" 2>/dev/null) \
              <("$new" scan --jobs="$jobs" "$@" "$start" "$end" 2>/dev/null); then
    echo "batch_lists_speed: the rows of $label $start..$end differ" >&2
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
  printf '%-44s %s numbers from %s: old %s ms, new %s ms, old/new %s (pairs: %s)\n' \
    "$label" "$n" "$start" "$(median "${to[@]}")" "$(median "${tn[@]}")" \
    "$(median "${ratios[@]}")" "${ratios[*]}"
}

for e in 11 18; do
  measure "--lists=primes,composites 10^$e" "$e" 1000000 1 --lists=primes,composites
  measure "--lists=pseudoprimes 10^$e" "$e" 1000000 1 --lists=pseudoprimes
  measure "--format=jsonl 10^$e" "$e" 1000000 1 --format=jsonl
  measure "--format=jsonl --lists=verdict,primes 10^$e" "$e" 1000000 1 --format=jsonl \
    --lists=verdict,primes
  measure "defaults 10^$e" "$e" 1000000 1
  measure "--quiet 10^$e" "$e" 1000000 1 --quiet
done
measure "--jobs=8 --format=jsonl 10^11" 11 10000000 8 --format=jsonl
measure "--jobs=8 --lists=primes 10^18" 18 10000000 8 --lists=primes
