#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole outputs of this build's scan against another build's (default the
# baseline binary /work/baseline/corvanictest, or OLD=...), rows and stderr
# (less the summary's time), on a table of option sets and ranges, with one
# worker and four. Run by hand:
#
#   tests/batch/against_build.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
old=${OLD:-/work/baseline/corvanictest}
new=${CORVANIC_BUILD_DIR:-$root/build}/corvanictest
opts=("" "--no-base6" "--mode=all" "--mode=first" "--bases=3" "--bases=30" "--no-logb"
      "--logb=e --logx=*3" "--logx=100" "--logx=^3" "--root" "--root --exp=2 --window=.9-1.1"
      "--no-base6 --mode=all" "--quiet" "--mode=first --no-base6 --logb=10"
      "--root --no-logb --mode=first")
ranges=("1040000 1100000" "99990000 100010000" "4294960000 4295000000"
        "999999990000 1000000010000" "18446744073709500000 18446744073709600000"
        "123456789012345678901234567 123456789012345678901254567"
        "999999999999999999999980000 999999999999999999999999999"
        "1000000000000000000 1000000000000040000")
untimed() { sed -E 's/; [0-9.]+ s, [0-9]+ numbers\/s$//'; }
n=0 bad=0
for o in "${opts[@]}"; do
  for r in "${ranges[@]}"; do
    # The Root window of numbers from 10^18 on is too wide for the old build.
    if [[ $o == *root* && ${r%% *} -gt 10000000000000 ]] 2>/dev/null || [[ $o == *root* && ${#r} -gt 30 ]]; then
      continue
    fi
    for j in 1 4; do
      n=$((n + 1))
      # shellcheck disable=SC2086
      if ! cmp -s <("$old" scan --jobs=$j $o $r 2>&1 | untimed) <("$new" scan --jobs=$j $o $r 2>&1 | untimed); then
        echo "differ: --jobs=$j $o $r"
        bad=$((bad + 1))
      fi
    done
  done
done
echo "$n runs compared, $bad differ"
((bad == 0))
