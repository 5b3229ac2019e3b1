#!/usr/bin/env bash
# The Slurm job script on a real cluster of one node: starts the daemons
# (cluster/local-cluster.sh), submits cluster/scan-array.sbatch as an array
# of three parts over a range with non-default options, requeues one part
# while it runs (it must go on from its checkpoint), waits for the array,
# and compares the joined rows with one run on one worker. Every daemon is
# stopped by its process id at the end.
#
#   slurm_array_test.sh PROGRAM CLUSTER_DIR
#
# Without root the daemons cannot run: the test is skipped (exit 77), except
# under CI (CORVANIC_CI=1), where it fails.
set -euo pipefail
program=$1
cluster=$2

if [[ $(id -u) -ne 0 ]]; then
  if [[ ${CORVANIC_CI:-0} == 1 ]]; then
    echo "FAIL: the single-node Slurm cluster needs root" >&2
    exit 1
  fi
  echo "SKIP: the single-node Slurm cluster needs root" >&2
  exit 77
fi

work=$(mktemp -d /tmp/corvanic-slurm-XXXXXX)
cleanup() {
  local status=$?
  if [[ $status -ne 0 ]]; then
    # A failure shows what the daemons and the job said.
    for log in "$work"/cluster/*.log "$work"/corvanic-scan-*.log; do
      [[ -f $log ]] && { echo "---- $log" >&2; tail -n 30 "$log" >&2; }
    done
  fi
  "$cluster/local-cluster.sh" stop "$work/cluster" || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

if ! "$cluster/local-cluster.sh" start "$work/cluster" >"$work/env"; then
  echo "FAIL: the Slurm daemons did not start (their logs are above)" >&2
  exit 1
fi
source "$work/env"
export CORVANICTEST=$program
# A checkpoint every 100 ms (the tasks take the environment along), so that
# part 2 has one early, however fast the machine scans.
export CORVANIC_CHECKPOINT_EVERY_MS=100

scan=(--no-base6 --mode=first --root --window=.5-1.5 --certify 1000000000 1001200000)
"$program" scan --jobs=1 "${scan[@]}" >"$work/one.rows" 2>/dev/null

job=$(sbatch --parsable --array=1-3 --cpus-per-task=1 -D "$work" \
  "$cluster/scan-array.sbatch" "$work/out" "${scan[@]}")
echo "submitted array job $job"

# Part 2 is requeued once its first checkpoint is written: Slurm stops it
# with SIGTERM, the scan writes its checkpoint and ends, and the task runs
# again from there.
for _ in $(seq 600); do
  [[ -f $work/out/part-2.ckpt ]] && break
  sleep 0.1
done
if [[ ! -f $work/out/part-2.ckpt || -f $work/out/part-2.status ]]; then
  echo "FAIL: part 2 wrote no checkpoint while it ran" >&2
  exit 1
fi
scontrol requeue "${job}_2"
echo "requeued part 2 of job $job"
# A requeued job waits two minutes before it may start again: once it is
# pending, it may start now.
for _ in $(seq 100); do
  if [[ $(squeue -h -j "${job}_2" -o %T 2>/dev/null) == PENDING ]]; then
    scontrol update jobid="${job}_2" StartTime=now
    break
  fi
  sleep 0.1
done

for _ in $(seq 1200); do
  squeue -h -j "$job" 2>/dev/null | grep -q . || break
  sleep 0.25
done
if squeue -h -j "$job" 2>/dev/null | grep -q .; then
  echo "FAIL: the array job did not finish in 5 minutes" >&2
  squeue -j "$job" >&2 || true
  exit 1
fi

if [[ ! -f $work/out/scan.rows ]]; then
  echo "FAIL: the parts were not joined" >&2
  tail -n 20 "$work"/corvanic-scan-*.log >&2 || true
  exit 1
fi
if ! cmp "$work/one.rows" "$work/out/scan.rows"; then
  echo "FAIL: the joined rows differ from one run" >&2
  exit 1
fi
again=$(sed -n '/run the same command again:$/{n;s/^  //;p;q}' "$work"/corvanic-scan-*_2.log)
if [[ -z $again ]]; then
  echo "FAIL: the requeued part did not stop at its signal with a checkpoint" >&2
  cat "$work"/corvanic-scan-*_2.log >&2
  exit 1
fi
# The command it printed, run as printed now that the part is done, goes on
# from the checkpoint at the part's end and leaves its rows as they are.
cp "$work/out/part-2.rows" "$work/part-2.rows.before"
if ! (cd "$work" && bash -c "$again") >/dev/null 2>"$work/again.err" ||
   ! cmp -s "$work/part-2.rows.before" "$work/out/part-2.rows"; then
  echo "FAIL: the printed command did not run again as printed: $again" >&2
  cat "$work/again.err" >&2
  exit 1
fi
echo "PASS: $(cat "$work/out/summary.json")"
