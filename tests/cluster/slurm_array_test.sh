#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Slurm job script on a real cluster of one node: starts the daemons
# (cluster/local-cluster.sh, after checking what it refuses), submits
# cluster/scan-array.sbatch as an array of three parts over a range with
# non-default options into a folder that an earlier job of other options
# left its files in, requeues one part while it runs (it must go on from its
# checkpoint) and cancels another (the join then names it, and
# `sbatch --array=3` runs it again), and compares the joined rows with one
# run on one worker. Then the README's other commands: a part whose summary
# was lost is named by --join and run again by hand with the line it
# prints, `--join OUT 0` is refused, and the GNU parallel recipe (with a
# part that fails and --resume-failed) joins to the same rows. Every daemon
# is stopped by its process id at the end.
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
chmod 755 "$work"  # munged's socket is below it: open to all, writable by root alone
decoy=""
cleanup() {
  local status=$?
  if [[ $status -ne 0 ]]; then
    # A failure shows what the daemons and the job said.
    for log in "$work"/cluster/*.log "$work"/corvanic-scan-*.log; do
      [[ -f $log ]] && { echo "---- $log" >&2; tail -n 30 "$log" >&2; }
    done
  fi
  "$cluster/local-cluster.sh" stop "$work/cluster" || true
  [[ -n $decoy ]] && kill "$decoy" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# What local-cluster.sh refuses to trust: a DIR of another user, or one that
# others may write to; each refused before anything runs in it.
mkdir -m 755 "$work/theirs" "$work/open"
chown nobody "$work/theirs"
chmod 777 "$work/open"
for bad in theirs open; do
  if "$cluster/local-cluster.sh" start "$work/$bad" 2>"$work/refused"; then
    fail "local-cluster.sh started in $bad"
  fi
  grep -q "belongs to user\|written by others" "$work/refused" || { cat "$work/refused" >&2; fail "no reason given for $bad"; }
  [[ -z $(ls -A "$work/$bad") ]] || fail "local-cluster.sh wrote into $bad"
done
# In its own DIR it kills no process that a stale pid file names and writes
# through no planted symlink.
mkdir -m 755 "$work/cluster"
sleep 600 &
decoy=$!
echo "$decoy" >"$work/cluster/slurmd.pid"
echo keep >"$work/precious"
ln -s "$work/precious" "$work/cluster/slurm.conf"

if ! "$cluster/local-cluster.sh" start "$work/cluster" >"$work/env"; then
  echo "FAIL: the Slurm daemons did not start (their logs are above)" >&2
  exit 1
fi
source "$work/env"
kill -0 "$decoy" || fail "local-cluster.sh killed the process of a stale pid file"
[[ $(cat "$work/precious") == keep ]] || fail "local-cluster.sh wrote through a planted symlink"
# The daemons listen on 127.0.0.1 only.
for port in $(sed -n 's/^Slurm\(ctld\|d\)Port=//p' "$SLURM_CONF"); do
  listeners=$(ss -Hltn "sport = :$port" | awk '{ print $4 }')
  [[ -n $listeners && $(grep -vc '^127\.0\.0\.1:' <<<"$listeners") -eq 0 ]] ||
    fail "port $port is listened on at '$listeners'"
done
export CORVANICTEST=$program
# A checkpoint every 100 ms (the tasks take the environment along), so that
# part 2 has one early, however fast the machine scans.
export CORVANIC_CHECKPOINT_EVERY_MS=100

scan=(--no-base6 --mode=first --root --window=.5-1.5 --certify 1000000000 1001200000)
"$program" scan --jobs=1 "${scan[@]}" >"$work/one.rows" 2>/dev/null

# An earlier job of other options into the same folder finished every part;
# its checkpoints were deleted since, as a refused checkpoint's message
# advises. Its rows, summaries and statuses must not be joined.
mkdir -p "$work/out"
echo 3 >"$work/out/parts"
for k in 1 2 3; do
  "$program" scan --part=$k/3 --output="$work/out/part-$k.rows" --checkpoint="$work/out/part-$k.ckpt" \
    --summary="$work/out/part-$k.json" --mode=first 1000000000 1001200000 2>/dev/null
  echo 0 >"$work/out/part-$k.status"
done
rm "$work"/out/*.ckpt

job=$(sbatch --parsable --array=1-3 --cpus-per-task=1 -D "$work" \
  "$cluster/scan-array.sbatch" "$work/out" "${scan[@]}")
echo "submitted array job $job"

# Part 3 is held (suspended) once it has a checkpoint, and cancelled below:
# Slurm kills a suspended task outright, so it records no status, and the
# last task alive names it all the same.
for _ in $(seq 1200); do
  [[ -f $work/out/part-3.ckpt ]] && break
  sleep 0.05
done
[[ -f $work/out/part-3.ckpt ]] && scontrol suspend "${job}_3" || fail "part 3 wrote no checkpoint"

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
# pending and its first run has ended (it records its status, 143, before it
# goes; slurmd refuses a start while it cleans up after it), it may start
# now.
for _ in $(seq 100); do
  if [[ $(squeue -h -j "${job}_2" -o %T 2>/dev/null) == PENDING && -f $work/out/part-2.status ]]; then
    sleep 1
    scontrol update jobid="${job}_2" StartTime=now
    break
  fi
  sleep 0.1
done

# Part 3 is cancelled; the join names it as unfinished.
[[ ! -f $work/out/part-3.status ]] || fail "part 3 ended before it could be cancelled"
scancel "${job}_3"
echo "cancelled part 3 of job $job"

wait_for() {
  for _ in $(seq 1200); do
    squeue -h -j "$1" 2>/dev/null | grep -q . || return 0
    sleep 0.25
  done
  squeue -j "$1" >&2 || true
  fail "job $1 did not finish in 5 minutes"
}
wait_for "$job"
# The requeued part has run again (its status is the second run's).
for _ in $(seq 600); do
  [[ $(cat "$work/out/part-2.status" 2>/dev/null) == 0 ]] && break
  sleep 0.25
done
if [[ $(cat "$work/out/part-2.status" 2>/dev/null) != 0 ]]; then
  squeue -a >&2 || true
  scontrol show job "${job}_2" >&2 || true
  fail "the requeued part 2 did not run again"
fi
[[ ! -f $work/out/scan.status ]] || fail "the parts were joined with part 3 cancelled"
grep -q "part 3 of 3 is unfinished.*; run it again" "$work"/corvanic-scan-*.log ||
  fail "no task said that part 3 is unfinished"

# Part 3 alone again, into the same folder with the same words.
rerun=$(sbatch --parsable --array=3 --cpus-per-task=1 -D "$work" \
  "$cluster/scan-array.sbatch" "$work/out" "${scan[@]}")
echo "ran part 3 again as job $rerun"
wait_for "$rerun"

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
[[ $(cat "$work/out/scan.status") == 0 ]] || fail "scan.status is not 0"
summary=$(cat "$work/out/summary.json")

# A part whose summary was lost (a full disk at its end, say) is unfinished:
# --join names it and prints the line that runs it again by hand; after
# that line the join holds the same rows.
rm "$work/out/part-1.json"
if bash "$cluster/scan-array.sbatch" --join "$work/out" 3 2>"$work/join.err"; then
  fail "--join joined a part without its summary"
fi
again=$(sed -n 's/^  or: //p' "$work/join.err")
[[ $(grep -c . <<<"$again") -eq 1 ]] || { cat "$work/join.err" >&2; fail "--join printed no line to run part 1 again"; }
bash -c "$again" 2>/dev/null || fail "the printed line failed: $again"
bash "$cluster/scan-array.sbatch" --join "$work/out" 3 || fail "--join failed after part 1 ran again"
cmp "$work/one.rows" "$work/out/scan.rows" || fail "the rows joined after a hand run differ"

# A part of another command beside the job's own: the join refuses it,
# names it, and joins nothing.
mkdir "$work/mixed"
for k in 1 3; do cp "$work"/out/part-$k.* "$work/mixed/"; done
sed -i "s#$work/out/#$work/mixed/#" "$work"/mixed/part-*.ckpt
"$program" scan --part=2/3 --output="$work/mixed/part-2.rows" --checkpoint="$work/mixed/part-2.ckpt" \
  --summary="$work/mixed/part-2.json" --mode=first 1000000000 1001200000 2>/dev/null
if bash "$cluster/scan-array.sbatch" --join "$work/mixed" 3 2>"$work/join.err"; then
  fail "--join joined a part of another command"
fi
grep -q "part 2 of 3 belongs to another command than part 1" "$work/join.err" ||
  { cat "$work/join.err" >&2; fail "--join did not name the part of another command"; }
[[ ! -e $work/mixed/scan.rows && ! -e $work/mixed/scan.status ]] || fail "--join wrote a join of mixed parts"

# No parts: refused, and stdin is not copied anywhere.
mkdir "$work/none"
if echo stray | bash "$cluster/scan-array.sbatch" --join "$work/none" 0 2>/dev/null; then
  fail "--join OUT 0 was accepted"
fi
[[ -z $(ls -A "$work/none") ]] || fail "--join OUT 0 wrote into OUT"

# The GNU parallel recipe on this machine: part 2 fails at first (a
# checkpoint of another command is in its place), its status says so, and
# --resume-failed runs only it again once that checkpoint is gone.
if command -v parallel >/dev/null; then
  par=$work/par
  N=3
  mkdir -p "$par"
  "$program" scan --part=2/$N --output="$par/part-2.rows" --checkpoint="$par/part-2.ckpt" 1 10 2>/dev/null
  recipe="$(printf %q "$program") scan --part={}/$N --output=$par/part-{}.rows \
     --checkpoint=$par/part-{}.ckpt --summary=$par/part-{}.json \
     ${scan[*]}; s=\$?; echo \$s > $par/part-{}.status; exit \$s"
  seq 1 $N | parallel -j 3 --joblog "$par/jobs.log" "$recipe" 2>/dev/null && fail "part 2 did not fail"
  [[ $(cat "$par/part-2.status") == 2 ]] || fail "the recipe recorded status $(cat "$par/part-2.status") for part 2"
  rm "$par/part-2.ckpt"
  seq 1 $N | parallel -j 3 --resume-failed --joblog "$par/jobs.log" "$recipe" 2>/dev/null ||
    fail "--resume-failed did not finish part 2"
  [[ $(grep -c . "$par/jobs.log") -eq 5 ]] || { cat "$par/jobs.log" >&2; fail "--resume-failed ran more than part 2"; }
  bash "$cluster/scan-array.sbatch" --join "$par" $N || fail "the parallel parts were not joined"
  cmp "$work/one.rows" "$par/scan.rows" || fail "the parallel parts' rows differ from one run"
elif [[ ${CORVANIC_CI:-0} == 1 ]]; then
  fail "GNU parallel is not installed"
fi
echo "PASS: $summary"
