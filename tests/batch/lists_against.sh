#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole runs with chosen lists and JSON lines, this build against another
# build (default the baseline binary /work/baseline/corvanictest, or
# OLD=...) and against its own window engine (CORVANIC_SCAN_ENGINE=window):
# the rows (stdout, or the --output file), stderr (less the summary's
# time) and the exit status, on a table of option sets mixed with the
# options the batch engine covers and declines, parts, several workers and
# --output. Then runs with a checkpoint, stopped part way and run again,
# must leave the file of a run that was not stopped. Run by hand:
#
#   tests/batch/lists_against.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
old=${OLD:-/work/baseline/corvanictest}
new=${CORVANIC_BUILD_DIR:-$root/build}/corvanictest
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

e11=100000000000
e18=1000000000000000000
cases=(
  "--lists=primes,composites $e11 100000050000"
  "--lists=pseudoprimes --mode=first 1040000 1400000"
  "--format=jsonl $e18 1000000000000020000"
  "--format=jsonl --lists=verdict,primes $e18 1000000000000020000"
  "--lists=composites --no-base6 99990000 100010000"
  "--format=jsonl --mode=all 18446744073709540000 18446744073709560000"
  "--lists=primes --mode=all --no-base6 18446744073709540000 18446744073709560000"
  "--format=jsonl --root 1040000 1060000"
  "--lists=primes,pseudoprimes --root --exp=2 --window=.9-1.1 2000000 2010000"
  "--format=jsonl --root --no-logb --mode=first 1048576 1070000"
  "--format=jsonl --certify 1000000 1010000"
  "--lists=primes --no-fermat 1048576 1058576"
  "--format=jsonl --logb=e --logx=*3 $e11 100000050000"
  "--lists=composites,ignored --logb=e --logx=*3 $e18 1000000000000020000"
  "--format=jsonl --bases=3 $e11 100000050000"
  "--lists=resistant,primes --bases=3 $e18 1000000000000020000"
  "--lists=pseudoprimes --logx=*1000 1048576 1060000"
  "--format=jsonl -- -500 500"
  "--lists=ignored,primes -- -300 300"
  "--format=jsonl --lists=primes 1048575.5 1058575.5"
  "--format=jsonl 123456789012345678901234567 123456789012345678901244567"
  "--lists=primes --no-base6 999999999999999999999980000 999999999999999999999999999"
  "--lists=composites --jobs=3 99999999999999999999990000 100000000000000000000010000"
  "--format=jsonl --jobs=3 --mode=all $e11 100000090000"
  "--lists=primes,composites --jobs=8 $e11 100000200000"
  "--format=jsonl --lists=composites,pseudoprimes --jobs=8 --mode=first 1040000 1400000"
  "--format=jsonl --lists=primes --jobs=8 --no-base6 18446744073709000000 18446744073710000000"
  "--part=2/3 --format=jsonl $e11 100000090000"
  "--part=3/3 --lists=primes --jobs=3 $e18 1000000000000030000"
  "--part=1/4 --format=jsonl --lists=pseudoprimes,composites --mode=first 1040000 1400000"
  "--output=@OUT --format=jsonl $e11 100000050000"
  "--output=@OUT --lists=primes,verdict --jobs=8 $e18 1000000000000020000"
  "--output=@OUT --checkpoint=@CKPT --format=jsonl --lists=primes $e11 100000050000"
  "--quiet --lists=primes --format=jsonl $e11 100000050000"
  "--format=jsonl --mode=all --no-base6 --root 1048576 1060000"
  "--format=jsonl 1193221"
  "--lists=verdict 1193221"
  "--format=jsonl --lists=primes,pseudoprimes,verdict 3825123056546413051"
  "--lists=composites --format=jsonl 1048583"
)
untimed() { sed -E 's/; [0-9.]+ s, [0-9]+ numbers\/s$//'; }

# run LABEL BINARY ENV ARGS...: the rows, stderr and status into $work/LABEL.
run() {
  local label=$1 bin=$2 env=$3
  shift 3
  rm -f "$work/out" "$work/ckpt"
  local args=()
  for a in "$@"; do
    a=${a//@OUT/$work/out}
    args+=("${a//@CKPT/$work/ckpt}")
  done
  env $env "$bin" scan "${args[@]}" >"$work/$label.rows" 2>"$work/$label.err"
  echo "status $?" >>"$work/$label.err"
  [[ -f $work/out ]] && cat "$work/out" >>"$work/$label.rows"
  untimed <"$work/$label.err" >"$work/$label.err2"
  [[ -n ${CORVANIC_LISTS_TRACE:-} && $label == new ]] && echo "$(tail -2 "$work/$label.err" | tr "\n" " ") $(wc -c <"$work/$label.rows") bytes: $*"
}

n=0 bad=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  {
    run new "$new" "" $c
    run old "$old" "" $c
    run window "$new" CORVANIC_SCAN_ENGINE=window $c
  }
  for other in old window; do
    if ! cmp -s "$work/new.rows" "$work/$other.rows" || ! cmp -s "$work/new.err2" "$work/$other.err2"; then
      echo "differ from $other: $c"
      bad=$((bad + 1))
    fi
  done
done
echo "$n option sets compared with the other build and the window engine, $bad differ"

# A run with a checkpoint stopped part way, then run to its end: the file
# must be that of a run never stopped (any stop, and at most a few).
resume_bad=0 stopped=0
whole=(--format=jsonl --lists=primes,pseudoprimes --jobs=3 "$e18" 1000000000003000000)
"$new" scan "${whole[@]}" >"$work/whole" 2>/dev/null
for delay in 0.05 0.1 0.2 0.3; do
  rm -f "$work/out" "$work/ckpt"
  CORVANIC_CHECKPOINT_EVERY_MS=20 timeout --preserve-status -s INT "$delay" \
    "$new" scan --output="$work/out" --checkpoint="$work/ckpt" "${whole[@]}" 2>/dev/null
  [[ $? == 130 ]] && stopped=$((stopped + 1))
  for _ in 1 2 3; do
    CORVANIC_CHECKPOINT_EVERY_MS=20 "$new" scan --output="$work/out" --checkpoint="$work/ckpt" \
      "${whole[@]}" 2>/dev/null && break
  done
  cmp -s "$work/out" "$work/whole" || { echo "resumed after $delay s differs"; resume_bad=$((resume_bad + 1)); }
done
echo "4 runs stopped part way ($stopped of them before their end) and resumed, $resume_bad differ"
((bad == 0 && resume_bad == 0))
