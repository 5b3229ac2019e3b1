#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#SBATCH --job-name=corvanic-scan
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --output=corvanic-scan-%A_%a.log
#
# A scan as a Slurm array job. Each array task scans one part of the range,
# --part=K/N with K its task id, on every CPU Slurm gives it; the last task
# to finish joins the parts in order.
#
#   sbatch --array=1-N [--cpus-per-task=C] cluster/scan-array.sbatch \
#       OUTDIR [SCAN OPTIONS] START [END]
#
# The first job into OUTDIR must be the array 1-N; it records N in
# OUTDIR/parts. Later jobs into the same OUTDIR (the same words) may run any
# parts again, --array=3,7 say: N is read from OUTDIR/parts.
#
# OUTDIR (on a file system every node sees) receives, per part K:
#   part-K.rows    its rows            part-K.ckpt    its checkpoint
#   part-K.json    its summary         part-K.status  its exit status
# and once the parts can be joined:
#   scan.rows      the parts joined: the output of one run over the range
#   summary.json   the parts' counts added up
#   scan.status    0, or 1 when the run ends in an error
#
# A task that is requeued (preempted, a node lost), cancelled (scancel) or
# run again goes on where its checkpoint stands, so its part comes out the
# same. The program is $CORVANICTEST, or corvanictest on the PATH.
#
# The same file joins parts scanned elsewhere (by GNU parallel, say, or a
# part run again by hand):
#   bash cluster/scan-array.sbatch --join OUTDIR N
set -uo pipefail

program=${CORVANICTEST:-corvanictest}

# Sums "key": number over the parts' summaries.
sum_key() {
  local key=$1; shift
  sed -n "s/.*\"$key\": \([0-9.]*\).*/\1/p" "$@" | awk '{ s += $1 } END { printf "%s", (s == int(s) ? sprintf("%d", s) : sprintf("%.3f", s)) }'
}

# The command a part's checkpoint records (the words that decide its rows).
recorded_command() { sed -n 's/^command //p' "$1" 2>/dev/null | head -n 1; }

# That command with part K's own words made general, so that the parts of
# one run all give the same text.
general_command() {
  local k=$1
  recorded_command "$2" | sed -e "s#--part=$k/#--part=K/#" -e "s#part-$k\.rows#part-K.rows#"
}

# How a part ended, from its summary and checkpoint (its status file is not
# needed, so that a part run again by hand counts): "finished", "error"
# (a run error, which ends the run) or "unfinished" (no summary, one older
# than the checkpoint, an interruption, or any other failure: run it again).
part_state() {
  local out=$1 k=$2 reason
  local summary=$out/part-$k.json ckpt=$out/part-$k.ckpt
  if [[ ! -f $summary || $ckpt -nt $summary ]]; then
    echo unfinished
    return
  fi
  reason=$(sed -n 's/.*"exit_reason": "\([a-z]*\)".*/\1/p' "$summary")
  case $reason in
    completed) echo finished ;;
    error) echo error ;;
    *) echo unfinished ;;
  esac
}

# The command that runs part K again by hand.
rerun_line() {
  local out=$1 k=$2 words=$3
  printf '%q scan --checkpoint=%q --summary=%q %s' "$program" "$out/part-$k.ckpt" \
    "$out/part-$k.json" "$(sed -e "s#--part=K/#--part=$k/#" -e "s#part-K\.rows#part-$k.rows#" <<<"$words")"
}

# Joins part-1.rows .. part-N.rows into scan.rows. A part that ended in a run
# error ends the run: it is joined, and the parts after it are not. A part
# that has not finished, or belongs to another command than the others,
# leaves nothing joined (and no scan.status) and is named with the way to
# run it again. REFERENCE is the part whose command the others must have
# (0: the first part that has a checkpoint).
join_parts() {
  local out=$1 n=$2 reference=${3:-0} k state final=0 joined=() words="" problems=0
  rm -f "$out/scan.status"
  if [[ $reference -eq 0 ]]; then
    for ((k = 1; k <= n; k++)); do
      [[ -f $out/part-$k.ckpt ]] && { reference=$k; break; }
    done
  fi
  if [[ $reference -ne 0 ]]; then
    words=$(general_command "$reference" "$out/part-$reference.ckpt")
  fi
  for ((k = 1; k <= n; k++)); do
    if [[ ! -f $out/part-$k.ckpt ]]; then
      echo "scan-array: part $k of $n has not run (no $out/part-$k.ckpt); run it:" >&2
      problems=1
    elif [[ $(recorded_command "$out/part-$k.ckpt") != *"--part=$k/$n"* ||
            $(general_command "$k" "$out/part-$k.ckpt") != "$words" ]]; then
      echo "scan-array: part $k of $n belongs to another command than part $reference:" >&2
      echo "  part $k: $(recorded_command "$out/part-$k.ckpt")" >&2
      echo "  part $reference: $(recorded_command "$out/part-$reference.ckpt")" >&2
      echo "Delete $out/part-$k.* and run it again:" >&2
      problems=1
    else
      state=$(part_state "$out" "$k")
      case $state in
        finished)
          [[ $problems -eq 0 ]] && joined+=("$k")
          continue ;;
        error)
          [[ $problems -eq 0 ]] && joined+=("$k")
          final=1
          echo "scan-array: part $k ended in a run error; the run ends there" >&2
          break ;;
        *)
          echo "scan-array: part $k of $n is unfinished$( [[ -f $out/part-$k.status ]] &&
            echo " (status $(head -c 16 "$out/part-$k.status" | tr -d '\n'))"); run it again:" >&2
          problems=1 ;;
      esac
    fi
    if [[ -n $words ]]; then
      echo "  sbatch --array=$k ... cluster/scan-array.sbatch $out (the same options and range)" >&2
      echo "  or: $(rerun_line "$out" "$k" "$words")" >&2
    fi
  done
  if [[ $problems -ne 0 ]]; then
    echo "scan-array: nothing joined; then: bash cluster/scan-array.sbatch --join $out $n" >&2
    return 1
  fi
  local rows=() summaries=()
  for k in "${joined[@]}"; do
    rows+=("$out/part-$k.rows")
    summaries+=("$out/part-$k.json")
  done
  cat "${rows[@]}" >"$out/scan.rows.tmp" && mv "$out/scan.rows.tmp" "$out/scan.rows" || return 1
  {
    printf '{'
    for key in primes composites ignored resistant pseudoprimes tested; do
      printf '"%s": %s, ' "$key" "$(sum_key "$key" "${summaries[@]}")"
    done
    printf '"elapsed_seconds": %s, "parts": %d, "exit_status": %d}\n' \
      "$(sum_key elapsed_seconds "${summaries[@]}")" "${#joined[@]}" "$final"
  } >"$out/summary.json.tmp" && mv "$out/summary.json.tmp" "$out/summary.json" || return 1
  echo "$final" >"$out/scan.status.tmp" && mv "$out/scan.status.tmp" "$out/scan.status"
  echo "scan-array: joined ${#joined[@]} of $n parts into $out/scan.rows" >&2
}

whole_number() { [[ $1 =~ ^[1-9][0-9]{0,5}$ ]]; }

if [[ ${1:-} == --join ]]; then
  [[ $# -eq 3 ]] && whole_number "$3" || { echo "usage: $0 --join OUTDIR N (N: the number of parts, 1 or more)" >&2; exit 2; }
  join_parts "$2" "$3"
  exit
fi

[[ $# -ge 2 ]] || { echo "usage: sbatch --array=1-N $0 OUTDIR [SCAN OPTIONS] START [END]" >&2; exit 2; }
out=$1
shift
k=${SLURM_ARRAY_TASK_ID:?run this as an array job: sbatch --array=1-N ...}
mkdir -p "$out"
# The number of parts: recorded by the first job, the array 1-N.
if [[ -f $out/parts ]]; then
  n=$(head -c 16 "$out/parts")
  whole_number "$n" || { echo "scan-array: $out/parts does not hold a number of parts" >&2; exit 2; }
else
  n=${SLURM_ARRAY_TASK_COUNT:?}
  if [[ ${SLURM_ARRAY_TASK_MIN:-1} -ne 1 || ${SLURM_ARRAY_TASK_MAX:-$n} -ne $n ]]; then
    echo "scan-array: the first job into $out must be the array 1-N (got ${SLURM_ARRAY_TASK_MIN}-${SLURM_ARRAY_TASK_MAX})" >&2
    exit 2
  fi
  echo "$n" >"$out/parts.$k.tmp" && mv "$out/parts.$k.tmp" "$out/parts"
fi
if (( k < 1 || k > n )); then
  echo "scan-array: task $k is not a part of the $n in $out" >&2
  exit 2
fi
rm -f "$out/part-$k.status"

# Slurm stops a cancelled or requeued task with SIGTERM, the scan and this
# shell alike: the scan writes its checkpoint and ends with 143, and the
# shell (whose trap waits for the scan to end) records that before it goes.
trap 'true' TERM
"$program" scan --part="$k/$n" --jobs="${SLURM_CPUS_PER_TASK:-all}" \
  --output="$out/part-$k.rows" --checkpoint="$out/part-$k.ckpt" --summary="$out/part-$k.json" "$@"
status=$?
echo "$status" >"$out/part-$k.status.tmp" && mv "$out/part-$k.status.tmp" "$out/part-$k.status"

# Whether part $1, which has no status, has ended all the same: its task of
# this job has left the queue (killed hard, say) or was never in it (a part of
# an earlier job). One that Slurm is still cleaning up is waited for a while.
ended_without_status() {
  local i=$1 state
  for _ in $(seq 30); do
    state=$(squeue -h -j "${SLURM_ARRAY_JOB_ID:-0}_$i" -o %T 2>/dev/null | head -n 1)
    [[ -z $state ]] && return 0
    [[ $state == COMPLETING ]] || return 1
    sleep 1
  done
  return 1
}

# The last part to finish joins them all (the lock keeps two from doing it);
# a part still pending or running has no status yet.
(
  flock 9
  for ((i = 1; i <= n; i++)); do
    [[ -f $out/part-$i.status ]] || ended_without_status "$i" || exit 0
  done
  join_parts "$out" "$n" "$k"
) 9>"$out/join.lock"
exit "$status"
