#!/usr/bin/env bash
# The window against the headless scan, side by side in one run:
#   bench/window_speed.sh [END] [MEMORY_END]
# 1. Scan 1..END (default 1,000,000) with the default options, headless and
#    in the window (Qt's offscreen platform, or Xvfb with CORVANIC_XVFB=1),
#    from the Test press to the run's end; the window may take at most twice
#    the headless time. The window run also reports the worst delay of a
#    20 ms probe timer during the scan: how late a click or key is handled.
# 2. Scan 1..MEMORY_END (default 10,000,000) in the window, which fills the
#    lists to their caps, and report the resident memory at the end.
# 3. Scan 10^26..10^26+3000 in the window with the Fermat test off, a run
#    full of factor reports of 27-digit numbers, and report the worst delay
#    of the probe timer there too.
# CORVANIC_BUILD_DIR chooses the build (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
prog=$build/corvanictest
end=${1:-1000000}
memory_end=${2:-10000000}
[[ -x $prog ]] || { echo "window_speed: $prog is missing; build it first" >&2; exit 1; }

window() {
  if [[ ${CORVANIC_XVFB:-0} == 1 ]]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$prog" "$@" 2>/dev/null
  else
    QT_QPA_PLATFORM=offscreen "$prog" "$@" 2>/dev/null
  fi
}
now_ms() { date +%s%3N; }

# The headless time is the process's wall time less its start-up (a scan of
# one number), since the window's figure starts at the Test press.
t0=$(now_ms)
"$prog" scan 1 1 >/dev/null 2>&1
startup_ms=$(( $(now_ms) - t0 ))
t0=$(now_ms)
"$prog" scan 1 "$end" >/dev/null 2>&1
headless_ms=$(( $(now_ms) - t0 - startup_ms ))
out=$(window --bench-scan 1 "$end")
window_ms=$(awk '/^window_ms/ {print $2}' <<<"$out")
probe_ms=$(awk '/^worst_probe_delay_ms/ {print $2}' <<<"$out")
ratio=$(awk -v w="$window_ms" -v h="$headless_ms" 'BEGIN {printf "%.2f", (h > 0 ? w / h : 0)}')
echo "scan 1..$end: headless ${headless_ms} ms, window ${window_ms} ms, ratio ${ratio} (limit 2.00)"
echo "worst delay of the 20 ms probe during the window scan: ${probe_ms} ms (limit 50)"

out=$(window --bench-scan 1 "$memory_end")
rss_kb=$(awk '/^vmrss_kb/ {print $2}' <<<"$out")
echo "resident memory after scanning 1..$memory_end in the window: $(( rss_kb / 1024 )) MB (limit 300)"

out=$(window --click ckFermat --bench-scan 100000000000000000000000000 100000000000000000000003000)
report_probe_ms=$(awk '/^worst_probe_delay_ms/ {print $2}' <<<"$out")
echo "worst delay of the probe during 3001 numbers full of factor reports: ${report_probe_ms} ms (limit 50)"

status=0
awk -v r="$ratio" 'BEGIN {exit !(r <= 2.0)}' || { echo "window_speed: the window is more than 2x slower" >&2; status=1; }
(( probe_ms <= 50 )) || { echo "window_speed: input waits more than 50 ms" >&2; status=1; }
(( report_probe_ms <= 50 )) || { echo "window_speed: input waits more than 50 ms among factor reports" >&2; status=1; }
(( rss_kb <= 300 * 1024 )) || { echo "window_speed: more than 300 MB resident" >&2; status=1; }
exit $status
