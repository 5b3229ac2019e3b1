#!/usr/bin/env bash
#SBATCH --job-name=corvanic-scan
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --output=corvanic-scan-%A_%a.log
#
# A scan as a Slurm array job. Each array task scans one part of the range,
# --part=K/N with K its task id and N the number of tasks, on every CPU
# Slurm gives it; the last task to finish joins the parts in order.
#
#   sbatch --array=1-N [--cpus-per-task=C] cluster/scan-array.sbatch \
#       OUTDIR [SCAN OPTIONS] START [END]
#
# OUTDIR (on a file system every node sees) receives, per part K:
#   part-K.rows    its rows            part-K.ckpt    its checkpoint
#   part-K.json    its summary         part-K.status  its exit status
# and once all parts have finished:
#   scan.rows      the parts joined: the output of one run over the range
#   summary.json   the parts' counts added up
#   scan.status    0, or 1 when the run ends in an error
#
# A task that is requeued (preempted, a node lost) or run again goes on
# where its checkpoint stands, so its part comes out the same. The program
# is $CORVANICTEST, or corvanictest on the PATH.
#
# The same file joins parts scanned elsewhere (by GNU parallel, say):
#   bash cluster/scan-array.sbatch --join OUTDIR N
set -uo pipefail

# Sums "key": number over the parts' summaries.
sum_key() {
  local key=$1; shift
  sed -n "s/.*\"$key\": \([0-9.]*\).*/\1/p" "$@" | awk '{ s += $1 } END { printf "%s", (s == int(s) ? sprintf("%d", s) : sprintf("%.3f", s)) }'
}

# Joins part-1.rows .. part-N.rows into scan.rows. A part that ended in a run
# error ends the run: it is joined, and the parts after it are not. A part
# that has not finished (no status, or interrupted) leaves nothing joined.
join_parts() {
  local out=$1 n=$2 k status final=0 joined=()
  for ((k = 1; k <= n; k++)); do
    if [[ ! -f $out/part-$k.status ]]; then
      echo "scan-array: part $k of $n has not finished" >&2
      return 1
    fi
    status=$(cat "$out/part-$k.status")
    case $status in
      0) joined+=("$k") ;;
      1) joined+=("$k"); final=1
         echo "scan-array: part $k ended in an error; the run ends there" >&2
         break ;;
      *) echo "scan-array: part $k ended with status $status; run it again" >&2
         return 1 ;;
    esac
  done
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
  } >"$out/summary.json.tmp" && mv "$out/summary.json.tmp" "$out/summary.json"
  echo "$final" >"$out/scan.status"
  echo "scan-array: joined ${#joined[@]} of $n parts into $out/scan.rows" >&2
}

if [[ ${1:-} == --join ]]; then
  [[ $# -eq 3 ]] || { echo "usage: $0 --join OUTDIR N" >&2; exit 2; }
  join_parts "$2" "$3"
  exit
fi

[[ $# -ge 2 ]] || { echo "usage: sbatch --array=1-N $0 OUTDIR [SCAN OPTIONS] START [END]" >&2; exit 2; }
out=$1
shift
k=${SLURM_ARRAY_TASK_ID:?run this as an array job: sbatch --array=1-N ...}
n=${SLURM_ARRAY_TASK_COUNT:?}
if [[ ${SLURM_ARRAY_TASK_MIN:-1} -ne 1 || ${SLURM_ARRAY_TASK_MAX:-$n} -ne $n ]]; then
  echo "scan-array: the array must be 1-N (got ${SLURM_ARRAY_TASK_MIN}-${SLURM_ARRAY_TASK_MAX})" >&2
  exit 2
fi
program=${CORVANICTEST:-corvanictest}
mkdir -p "$out"
rm -f "$out/part-$k.status"

"$program" scan --part="$k/$n" --jobs="${SLURM_CPUS_PER_TASK:-all}" \
  --output="$out/part-$k.rows" --checkpoint="$out/part-$k.ckpt" --summary="$out/part-$k.json" "$@"
status=$?
echo "$status" >"$out/part-$k.status.tmp" && mv "$out/part-$k.status.tmp" "$out/part-$k.status"

# The last part to finish joins them all (the lock keeps two from doing it).
(
  flock 9
  for ((i = 1; i <= n; i++)); do [[ -f $out/part-$i.status ]] || exit 0; done
  join_parts "$out" "$n"
) 9>"$out/join.lock"
exit "$status"
