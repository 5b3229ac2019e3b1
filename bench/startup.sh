#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's start-up: short terminal commands as whole processes, an
# earlier build (default /work/main/build/corvanictest, or OLD=...) against
# this build (CORVANIC_BUILD_DIR, default build/):
#
#   bench/startup.sh [PAIRS] [RUNS]
#
# For each command it prints both builds' instruction counts under callgrind
# (the whole process: the dynamic loader, the libraries' start-up, the
# program), then times PAIRS interleaved samples of the two (default 9; the
# old build first in odd pairs), each sample the mean of RUNS back-to-back
# runs (default 20), and prints the median time per run of each build and
# the median of the per-pair ratios old / new. The last command is a factor
# report above 2^64, the first that needs libpari.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
old=${OLD:-/work/main/build/corvanictest}
new=$build/corvanictest
pairs=${1:-9}
runs=${2:-20}
for p in "$old" "$new"; do
  [[ -x $p ]] || { echo "startup: $p is missing" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "startup: needs valgrind" >&2; exit 1; }

commands=("scan 97" "scan --version" "--version" "--help"
          "scan --no-fermat --jobs=1 3000000000300000000007137")

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

# Microseconds per run, the mean of $runs runs.
sample() {
  local start end i
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-58s %12s %12s %9s %9s %7s\n' command "old instr" "new instr" "old us" "new us" "old/new"
for words in "${commands[@]}"; do
  read -ra args <<<"$words"
  # --help names the program by its path, which differs.
  [[ $words == --help ]] || cmp -s <("$old" "${args[@]}" 2>/dev/null) <("$new" "${args[@]}" 2>/dev/null) ||
    echo "startup: the builds print different rows for '$words'" >&2
  old_i=$(instructions "$old" "${args[@]}")
  new_i=$(instructions "$new" "${args[@]}")
  old_t=() new_t=() ratios=()
  for ((p = 0; p < pairs; p++)); do
    if ((p % 2 == 0)); then
      a=$(sample "$old" "${args[@]}"); b=$(sample "$new" "${args[@]}")
    else
      b=$(sample "$new" "${args[@]}"); a=$(sample "$old" "${args[@]}")
    fi
    old_t+=("$a") new_t+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
  done
  printf '%-58s %12s %12s %9s %9s %7s\n' "$words" "$old_i" "$new_i" \
    "$(printf '%s\n' "${old_t[@]}" | median)" "$(printf '%s\n' "${new_t[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
done
