#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The factor report against PARI/GP's factor(), the yardstick of its speed:
#   bench/factors_vs_gp.sh [pairs]
# Runs `pairs` rounds (default 7), each timing our side and then GP's, so
# that the two sides of a pair see the same load on a shared machine.
# 1. For every hard case of bench_factors (FactorReport/<n>: the report
#    examples and the 64-96-bit hard set of tests/factors/HardCofactors.h):
#    the whole report line against GP's factor(n), each side the mean of
#    enough calls to pass 50 ms; per case the median of the pairs' ratios,
#    then the median and the worst ratio over the cases (targets 0.8 and 1.2).
# 2. `corvanictest scan --jobs=1 --no-fermat 10^26 10^26+2000` (the run
#    time it reports, one core as GP) against GP factoring the pseudoprimes
#    it reports (target 1.0).
# Needs GP (Debian pari-gp; scripts/setup installs only the library) and a
# build in CORVANIC_BUILD_DIR (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANIC_BUILD_DIR:-$root/build}
pairs=${1:-7}
command -v gp >/dev/null || { echo "factors_vs_gp: needs gp (apt-get install pari-gp)" >&2; exit 1; }
ninja -C "$build" bench/bench_factors corvanictest >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours_round() {
  "$build/bench/bench_factors" --benchmark_filter='^FactorReport/' --benchmark_min_time=0.05 \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /^"FactorReport/ { split($1, p, "/"); printf "%s %.5f\n", p[2], $3 / 1000 }'
}
ours_round >"$work/ours.0"
cut -d' ' -f1 "$work/ours.0" >"$work/numbers"
cat >"$work/time.gp" <<GP
L = readvec("$work/numbers");
{
  for (i = 1, #L,
    n = L[i]; reps = 1;
    while (t = getabstime(); for (r = 1, reps, factor(n)); getabstime() - t < 50, reps *= 2);
    t = getabstime(); for (r = 1, reps, factor(n));
    printf("%s %.5f\n", n, (getabstime() - t) / reps));
}
GP

start=100000000000000000000000000
end=100000000000000000000002000
"$build/corvanictest" scan --no-fermat "$start" "$end" 2>/dev/null |
  awk -F'\t' '$1 == "pseudoprimes" { sub(/:.*/, "", $2); print $2 }' >"$work/pseudo"
cat >"$work/scan.gp" <<GP
L = readvec("$work/pseudo");
t = getabstime(); for (i = 1, #L, factor(L[i])); print(getabstime() - t);
GP

for i in $(seq "$pairs"); do
  ours_round >"$work/ours.$i"
  gp -q "$work/time.gp" </dev/null >"$work/gp.$i"
  "$build/corvanictest" scan --quiet --jobs=1 --no-fermat "$start" "$end" 2>&1 |
    grep -oE '[0-9.]+ s,' | tr -d ' s,' | awk '{ printf "%.1f\n", $1 * 1000 }' >>"$work/scan_ms"
  gp -q "$work/scan.gp" </dev/null >>"$work/gp_scan_ms"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-30s %10s %10s %7s\n' number "report ms" "gp ms" ratio
while read -r n; do
  for i in $(seq "$pairs"); do
    a=$(awk -v n="$n" '$1 == n { print $2 }' "$work/ours.$i")
    b=$(awk -v n="$n" '$1 == n { print $2 }' "$work/gp.$i")
    echo "$a $b"
  done >"$work/case"
  ours=$(cut -d' ' -f1 "$work/case" | median)
  gp_ms=$(cut -d' ' -f2 "$work/case" | median)
  # A case GP answers in under 10 microseconds is too short for a ratio.
  ratio=$(awk '$2 >= 0.01 { print $1 / $2 }' "$work/case" | median)
  if awk -v g="$gp_ms" 'BEGIN { exit !(g >= 0.01) }'; then
    printf '%-30s %10.4f %10.4f %7.2f\n' "$n" "$ours" "$gp_ms" "$ratio"
    echo "$ratio" >>"$work/ratios"
  else
    printf '%-30s %10.4f %10.4f %7s\n' "$n" "$ours" "$gp_ms" -
  fi
done <"$work/numbers"
echo "per report over $(wc -l <"$work/ratios") cases: median ratio $(median <"$work/ratios")," \
  "worst $(sort -g "$work/ratios" | tail -1) (targets 0.8 and 1.2; medians of $pairs pairs)"

paste -d' ' "$work/scan_ms" "$work/gp_scan_ms" >"$work/scan_pairs"
echo "scan --jobs=1 --no-fermat 10^26..10^26+2000: $(cut -d' ' -f1 "$work/scan_pairs" | median) ms;" \
  "gp factor() of its $(wc -l <"$work/pseudo") pseudoprimes: $(cut -d' ' -f2 "$work/scan_pairs" | median) ms;" \
  "ratio $(awk '{ print $1 / $2 }' "$work/scan_pairs" | median) (target 1.0; median of $pairs pairs)"
