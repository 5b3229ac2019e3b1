#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the headless scan of one million numbers near 10^11 with the window's
# default options on one worker (--jobs=1), and reports numbers per second.
#
#   bench/scan_throughput.sh [BUILD_DIR] [REPEATS]
#
# Without BUILD_DIR the program is built in build-bench (RelWithDebInfo).
# The best of REPEATS runs (default 3) counts; the target is 1,000,000
# numbers per second.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
repeats="${2:-3}"
start=100000000000
end=100001000000
target=1000000

if [[ ! -x "$build/corvanictest" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" corvanictest >/dev/null
fi

best=""
for ((i = 1; i <= repeats; i++)); do
  t0=$(date +%s.%N)
  "$build/corvanictest" scan --jobs=1 "$start" "$end" >/dev/null 2>/dev/null
  t1=$(date +%s.%N)
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  printf 'run %d: %.3f s\n' "$i" "$seconds"
  if [[ -z "$best" ]] || awk -v s="$seconds" -v b="$best" 'BEGIN { exit !(s < b) }'; then
    best=$seconds
  fi
done

numbers=$((end - start + 1))
rate=$(awk -v n="$numbers" -v s="$best" 'BEGIN { printf "%.0f", n / s }')
printf 'best: %.3f s for %d numbers = %d numbers/s (target %d)\n' "$best" "$numbers" "$rate" "$target"
if ((rate < target)); then
  echo "below target" >&2
  exit 1
fi
