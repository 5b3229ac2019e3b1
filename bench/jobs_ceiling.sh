#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What eight workers can gain on this machine at all, beside what --jobs=8
# gains:
#
#   bench/jobs_ceiling.sh [PROGRAM] [ROUNDS]
#
# Each round (default 9; PROGRAM defaults to build/corvanictest) times, rows
# to /dev/null: a default `scan --jobs=1` of 10^11 .. 10^11 + 2*10^7; eight
# independent `--jobs=1` processes over an eighth of it each, started at
# once (they share nothing but the machine); `--jobs=8` over the range.
# Printed per round: the three wall times in ms; then the medians of
# one / eight processes (the machine's ceiling) and one / --jobs=8.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$root/build/corvanictest}"
rounds="${2:-9}"
[[ -x $program ]] || { echo "jobs_ceiling: $program is missing" >&2; exit 1; }
start=100000000000
count=20000000
eighth=$((count / 8))
now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ceiling=() jobs8=()
echo "uptime: $(uptime)"
for ((i = 1; i <= rounds; i++)); do
  a=$(now_ms)
  "$program" scan --jobs=1 "$start" "$((start + count))" >/dev/null 2>&1
  b=$(now_ms)
  for k in 0 1 2 3 4 5 6 7; do
    from=$((start + k * eighth))
    "$program" scan --jobs=1 "$from" "$((from + eighth - 1))" >/dev/null 2>&1 &
  done
  wait
  c=$(now_ms)
  "$program" scan --jobs=8 "$start" "$((start + count))" >/dev/null 2>&1
  d=$(now_ms)
  echo "round $i  one $((b - a)) ms  eight processes $((c - b)) ms  --jobs=8 $((d - c)) ms"
  ceiling+=($(awk -v o=$((b - a)) -v e=$((c - b)) 'BEGIN {printf "%.2f", o / e}'))
  jobs8+=($(awk -v o=$((b - a)) -v e=$((d - c)) 'BEGIN {printf "%.2f", o / e}'))
done
echo "median speed-up of eight independent processes $(median "${ceiling[@]}"), of --jobs=8 $(median "${jobs8[@]}")"
