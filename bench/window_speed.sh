#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window against the one-core headless scan, as interleaved pairs:
#   bench/window_speed.sh [END] [PAIRS] [MEMORY_END] [CLOCK_SECONDS]
# 1. PAIRS times (default 7), scan 1..END (default 1,000,000) with the
#    default options headless and in the window (Qt's offscreen platform, or
#    Xvfb with CORVANIC_XVFB=1), alternating which goes first. The window's
#    figures run from the Test press to the run's end (bench/window_driver);
#    the headless wall time is its own summary's, its CPU time the process's
#    less that of a one-number scan. Each pair gives a wall-time and a
#    CPU-time ratio; the medians are the result, the target 1.30 for both.
# 2. The worst delay of a 20 ms probe timer during the window scans: how
#    late a click or key is handled (limit 50 ms).
# 3. Scan 1..MEMORY_END (default 10,000,000; 0 skips it) in the window, which
#    fills the lists to their caps, and report the resident memory (limit
#    300 MB).
# 4. Scan 10^26..10^26+3000 in the window with the Fermat test off, a run
#    full of factor reports of 27-digit numbers, and report the worst delay
#    of the probe there too (limit 50 ms; skipped with MEMORY_END 0).
# 5. Key presses during scans of four option sets (defaults; Root near 10^26;
#    Certify; the Fermat test off, full of factor reports): Tab and Shift+Tab
#    five times a second for 10 s each, sent from a thread as the display
#    server would, timed until the focused control has painted (targets: 50
#    ms median, 150 ms worst). Skipped with CLOCK_SECONDS 0.
# 6. The elapsed clock against the wall during CLOCK_SECONDS (default 70; 0
#    skips it) of a Root scan near 10^26: its error at 10 s and at the end
#    (limit 2 s).
# CORVANIC_BUILD_DIR chooses the build (default build/); CORVANIC_HEADLESS_ARGS
# adds options to the headless scan (e.g. the choice of its engine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
prog=$build/corvanictest
driver=$build/window_driver
end=${1:-1000000}
pairs=${2:-7}
memory_end=${3:-10000000}
clock_seconds=${4:-70}
for f in "$prog" "$driver"; do
  [[ -x $f ]] || { echo "window_speed: $f is missing; build it first" >&2; exit 1; }
done
# One core: the headless scan's worker count, once it has one.
jobs=()
if "$prog" scan --help 2>&1 | grep -- '--jobs' >/dev/null; then jobs=(--jobs=1); fi
read -r -a extra <<<"${CORVANIC_HEADLESS_ARGS:-}"
jobs+=("${extra[@]}")

window() {
  if [[ ${CORVANIC_XVFB:-0} == 1 ]]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$driver" "$@" 2>/dev/null
  else
    QT_QPA_PLATFORM=offscreen "$driver" "$@" 2>/dev/null
  fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# CPU milliseconds (user + system) of a headless scan; its summary line
# (stderr) stays in $tmp/summary.
headless_cpu_ms() {
  /usr/bin/time -f "%U %S %e" -o "$tmp/time" "$prog" scan "${jobs[@]}" "$@" >/dev/null 2>"$tmp/summary"
  awk '{printf "%.0f", ($1 + $2) * 1000}' "$tmp/time"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

startup_cpu=$(for _ in 1 2 3; do headless_cpu_ms 1 1; echo; done | median)
startup_wall=$(for _ in 1 2 3; do headless_cpu_ms 1 1 >/dev/null; awk '{printf "%.0f\n", $3 * 1000}' "$tmp/time"; done | median)
headless_run() {
  local cpu
  cpu=$(headless_cpu_ms 1 "$end")
  # The summary's own run time; without one, the process's less its start.
  h_ms=$(tail -1 "$tmp/summary" | sed -nE 's/.*; ([0-9.]+) s, .*/\1/p' | awk '{printf "%.0f", $1 * 1000}')
  [[ -n $h_ms ]] || h_ms=$(awk -v s="$startup_wall" '{printf "%.0f", $3 * 1000 - s}' "$tmp/time")
  h_cpu=$(( cpu - startup_cpu ))
}
window_run() {
  local out
  out=$(window --bench-scan 1 "$end")
  w_ms=$(awk '/^window_ms/ {print $2}' <<<"$out")
  w_cpu=$(awk '/^cpu_ms/ {print $2}' <<<"$out")
  probe=$(awk '/^worst_probe_delay_ms/ {print $2}' <<<"$out")
  (( probe > worst_probe )) && worst_probe=$probe
  return 0
}

worst_probe=0
wall_ratios=()
cpu_ratios=()
echo "scan 1..$end, $pairs interleaved pairs (headless ${jobs[*]:-single-threaded}):"
for (( i = 1; i <= pairs; i++ )); do
  if (( i % 2 )); then headless_run; window_run; else window_run; headless_run; fi
  wall=$(awk -v w="$w_ms" -v h="$h_ms" 'BEGIN {printf "%.3f", w / h}')
  cpu=$(awk -v w="$w_cpu" -v h="$h_cpu" 'BEGIN {printf "%.3f", w / h}')
  wall_ratios+=("$wall")
  cpu_ratios+=("$cpu")
  printf '  pair %d: wall headless %5d ms, window %5d ms, ratio %s; CPU headless %5d ms, window %5d ms, ratio %s\n' \
    "$i" "$h_ms" "$w_ms" "$wall" "$h_cpu" "$w_cpu" "$cpu"
done
wall_median=$(printf '%s\n' "${wall_ratios[@]}" | median)
cpu_median=$(printf '%s\n' "${cpu_ratios[@]}" | median)
echo "median window/headless ratio: wall $wall_median, CPU $cpu_median (target 1.30)"
echo "worst delay of the 20 ms probe during the window scans: ${worst_probe} ms (limit 50)"

status=0
if (( memory_end > 0 )); then
  out=$(window --bench-scan 1 "$memory_end")
  rss_kb=$(awk '/^vmrss_kb/ {print $2}' <<<"$out")
  echo "resident memory after scanning 1..$memory_end in the window: $(( rss_kb / 1024 )) MB (limit 300)"
  (( rss_kb <= 300 * 1024 )) || { echo "window_speed: more than 300 MB resident" >&2; status=1; }
  out=$(window --click ckFermat --bench-scan 100000000000000000000000000 100000000000000000000003000)
  report_probe_ms=$(awk '/^worst_probe_delay_ms/ {print $2}' <<<"$out")
  echo "worst delay of the probe during 3001 numbers full of factor reports: ${report_probe_ms} ms (limit 50)"
  (( report_probe_ms <= 50 )) ||
    { echo "window_speed: input waits more than 50 ms among factor reports" >&2; status=1; }
fi
if (( clock_seconds > 0 )); then
  near=100000000000000000000000000
  far=100000000000000000001000000
  key_probe() {  # LABEL, then the driver's clicks and range
    local label=$1 out median worst
    shift
    out=$(window "$@" --key-probe 10)
    median=$(awk '/^key_paint_median_ms/ {print $2}' <<<"$out")
    worst=$(awk '/^key_paint_worst_ms/ {print $2}' <<<"$out")
    printf '  %-28s %s of %s presses painted: median %s ms, worst %s ms\n' "$label" \
      "$(awk '/^key_presses/ {print $2}' <<<"$out")" "$(awk '/^key_requests/ {print $2}' <<<"$out")" "$median" "$worst"
    awk -v m="$median" -v w="$worst" 'BEGIN {exit !(m >= 0 && m <= 50 && w <= 150)}' ||
      { echo "window_speed: key presses wait too long ($label)" >&2; status=1; }
  }
  echo "Tab presses during 10 s scans (targets: median 50 ms, worst 150 ms):"
  key_probe "defaults, 1..10^12" --scan 1 1000000000000
  key_probe "Root, near 10^26" --click ckCube --scan "$near" "$far"
  key_probe "Certify, 10^11..10^12" --click ckCertify --scan 100000000000 1000000000000
  key_probe "no Fermat, near 10^26" --click ckFermat --scan "$near" "$far"
  out=$(window --click ckCube --clock-check "$clock_seconds" --scan "$near" "$far")
  at10=$(awk '/^running_ms/ && $2 >= 10000 {print $6; exit}' <<<"$out")
  last=$(awk '/^running_ms/ {e = $6} END {print e}' <<<"$out")
  clock_worst=$(awk '/^worst_error_s/ {print $2}' <<<"$out")
  echo "elapsed clock minus wall during ${clock_seconds} s of Root near 10^26: ${at10} s at 10 s, ${last} s at the end, worst ${clock_worst} s (limit 2)"
  (( ${clock_worst#-} <= 2 )) || { echo "window_speed: the clock strays from the wall" >&2; status=1; }
fi
awk -v w="$wall_median" -v c="$cpu_median" 'BEGIN {exit !(w <= 1.3 && c <= 1.3)}' ||
  { echo "window_speed: the window takes more than 1.3x the headless scan" >&2; status=1; }
(( worst_probe <= 50 )) || { echo "window_speed: input waits more than 50 ms" >&2; status=1; }
exit $status
