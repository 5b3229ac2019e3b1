#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's per-number engine of two builds against each other, run
# headless with CORVANIC_SCAN_ENGINE=window (one worker, rows to /dev/null):
#
#   bench/window_engine_builds.sh OLD NEW [PAIRS] [COUNT]
#
# OLD and NEW are two corvanictest programs. For each of the ranges near
# 10^11, 10^18 and 10^26 (COUNT numbers each, default 1,000,000; a third of
# that near 10^26) it first checks that both write byte-identical rows, then
# times PAIRS interleaved runs (default 9; OLD first in odd pairs, NEW first
# in even ones) and prints the median of the per-pair ratios OLD / NEW with
# the medians of both times. With CORVANIC_CALLGRIND=1 it also counts the
# instructions per number of both under callgrind over 100,000 numbers of
# each range (free of the machine's noise; the start-up is included).
set -euo pipefail
old=${1:?OLD program}
new=${2:?NEW program}
pairs=${3:-9}
count=${4:-1000000}
for p in "$old" "$new"; do
  [[ -x $p ]] || { echo "window_engine_builds: $p is missing" >&2; exit 1; }
done
export CORVANIC_SCAN_ENGINE=window

now_ns() { date +%s%N; }
# 10^e + k as decimal text, for k < 10^e (beyond the shell's integers).
near() { local e=$1 k=$2 s; s=$(printf '%0*d' "$e" "$k"); echo "1${s}"; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

run_ms() {  # PROGRAM FIRST LAST
  local t0 t1
  t0=$(now_ns)
  "$1" scan --jobs=1 "$2" "$3" >/dev/null 2>&1
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000000 ))
}

for e in 11 18 26; do
  n=$count
  (( e == 26 )) && n=$(( count / 3 ))
  first=$(near "$e" 0)
  last=$(near "$e" "$n")
  "$old" scan --jobs=1 "$first" "$last" >"$tmp/old" 2>/dev/null
  "$new" scan --jobs=1 "$first" "$last" >"$tmp/new" 2>/dev/null
  cmp -s "$tmp/old" "$tmp/new" || { echo "window_engine_builds: rows differ near 10^$e" >&2; exit 1; }
  ratios=() olds=() news=()
  for (( i = 1; i <= pairs; i++ )); do
    if (( i % 2 )); then
      a=$(run_ms "$old" "$first" "$last"); b=$(run_ms "$new" "$first" "$last")
    else
      b=$(run_ms "$new" "$first" "$last"); a=$(run_ms "$old" "$first" "$last")
    fi
    olds+=("$a") news+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", a / b}')")
  done
  printf 'near 10^%d, %d numbers: old %s ms, new %s ms (medians), median old/new %s over %d pairs\n' \
    "$e" "$((n + 1))" "$(printf '%s\n' "${olds[@]}" | median)" "$(printf '%s\n' "${news[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$pairs"
  if [[ ${CORVANIC_CALLGRIND:-0} == 1 ]]; then
    cg_last=$(near "$e" 100000)
    for which in old new; do
      prog=$old
      [[ $which == new ]] && prog=$new
      valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" "$prog" scan --jobs=1 "$first" "$cg_last" \
        >/dev/null 2>"$tmp/cg.err"
      ir=$(sed -nE 's/.*refs: *([0-9,]+).*/\1/p' "$tmp/cg.err" | tr -d ,)
      printf '  %s: %s instructions per number (callgrind, 100,001 numbers)\n' "$which" "$(( ir / 100001 ))"
    done
  fi
done
