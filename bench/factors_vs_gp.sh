#!/usr/bin/env bash
# The factor report against PARI/GP's factor(), the yardstick of its speed:
#   bench/factors_vs_gp.sh
# 1. For every hard case of bench_factors (FactorReport/<n>): the median of
#    9 repetitions of the whole report line, the median of 9 runs of GP's
#    factor(n), and their ratio (limit 3, and at most 50 ms a case).
# 2. `corvanictest scan --no-fermat 10^26 10^26+300` (9 runs, median of the
#    run time it reports) against GP factoring the same pseudoprimes.
# Needs GP (Debian pari-gp; scripts/setup installs only the library) and a
# build in CORVANIC_BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
command -v gp >/dev/null || { echo "factors_vs_gp: needs gp (apt-get install pari-gp)" >&2; exit 1; }
ninja -C "$build" bench/bench_factors corvanictest >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/bench_factors" --benchmark_filter='^FactorReport/' --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"$/ { split($1, p, "/"); printf "%s %.4f\n", p[2], $3 / 1000 }' >"$work/ours"
cut -d' ' -f1 "$work/ours" >"$work/numbers"

# GP: the median of 9 runs, each the mean of enough calls to pass 20 ms.
cat >"$work/time.gp" <<GP
L = readvec("$work/numbers");
{
  for (i = 1, #L,
    n = L[i]; reps = 1;
    while (t = getabstime(); for (r = 1, reps, factor(n)); getabstime() - t < 20, reps *= 2);
    v = vector(9, j, t = getabstime(); for (r = 1, reps, factor(n)); (getabstime() - t) / reps);
    printf("%s %.4f\n", n, vecsort(v)[5]));
}
GP
gp -q "$work/time.gp" </dev/null >"$work/gp"

status=0
printf '%-28s %10s %10s %7s\n' number "report ms" "gp ms" ratio
join "$work/ours" "$work/gp" | while read -r n ours gp; do
  ratio=$(awk -v a="$ours" -v b="$gp" 'BEGIN { if (b >= 0.01) printf "%.2f", a / b; else printf "-" }')
  printf '%-28s %10.3f %10.3f %7s\n' "$n" "$ours" "$gp" "$ratio"
done
worst=$(sort -k2 -g "$work/ours" | tail -1)
echo "slowest report: $worst ms (limit 50)"

start=100000000000000000000000000
end=100000000000000000000000300
for i in $(seq 9); do
  "$build/corvanictest" scan --quiet --no-fermat "$start" "$end" 2>&1 | grep -oE '[0-9.]+ s,' | tr -d ' s,'
done | sort -g | sed -n 5p >"$work/scan"
"$build/corvanictest" scan --no-fermat "$start" "$end" 2>/dev/null |
  awk -F'\t' '$1 == "pseudoprimes" { sub(/:.*/, "", $2); print $2 }' >"$work/pseudo"
cat >"$work/scan.gp" <<GP
L = readvec("$work/pseudo");
v = vector(9, j, t = getabstime(); for (i = 1, #L, factor(L[i])); getabstime() - t);
printf("%d %.1f\n", #L, vecsort(v)[5]);
GP
read -r count gp_ms < <(gp -q "$work/scan.gp" </dev/null)
scan_ms=$(awk -v s="$(cat "$work/scan")" 'BEGIN { printf "%.1f", s * 1000 }')
echo "scan --no-fermat 10^26..10^26+300: ${scan_ms} ms; gp factor() of its $count pseudoprimes: ${gp_ms} ms;" \
  "ratio $(awk -v a="$scan_ms" -v b="$gp_ms" 'BEGIN { printf "%.2f", a / b }') (limit 3)"
exit $status
