#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installed CorvanicTest the way a desktop and a terminal user meet
# it: the files under usr/, the desktop-entry and AppStream validators, the
# icons, the man page, the bash completion, the changelog, the cluster job
# script, the private modules, and the installed program run without a
# display (scan, a factor report through libpari, --version, and the window
# finding its module);
# a package also goes through lintian, which must find no error.
#   check_install.sh --build BUILD   installs BUILD into a temporary root first
#                                    (with $CMAKE, default cmake)
#   check_install.sh --deb FILE      unpacks the package into a temporary root
#                                    first and checks its control fields
#   check_install.sh ROOT            checks ROOT/usr as it stands
# The man page and the completion must know every option that the installed
# "corvanictest scan --help" lists.
set -euo pipefail

id=org.corvanictest.CorvanicTest
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
temp=

case ${1:-} in
  --build|--deb)
    [[ $# -eq 2 ]] || { echo "usage: $0 --build BUILD | --deb FILE | ROOT" >&2; exit 2; }
    temp=$(mktemp -d)
    trap 'rm -rf "$temp"' EXIT
    root=$temp/root
    if [[ $1 == --build ]]; then
      DESTDIR=$root "${CMAKE:-cmake}" --install "$2" --prefix /usr >/dev/null
    else
      dpkg-deb -x "$2" "$root"
      echo "Depends: $(dpkg-deb -f "$2" Depends)"
      needs=$(dpkg-deb -f "$2" Depends | tr ',|' '\n' | sed 's/^ *//; s/[ (].*//')
      for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
        grep -qxF "$lib" <<<"$needs" || fail "the package does not depend on $lib"
      done
      [[ $(dpkg-deb -f "$2" Package) == corvanictest ]] || fail "the package is not named corvanictest"
      # Debian's own checks of a package: no error (warnings are shown).
      if command -v lintian >/dev/null; then
        report=$(lintian --tag-display-limit 0 "$2" 2>&1 | grep -v '^running with root privileges') || true
        [[ -n $report ]] && echo "$report"
        grep -q '^E: ' <<<"$report" && fail "lintian finds errors in the package"
      else
        fail "lintian is not installed (scripts/setup installs it)"
      fi
    fi
    ;;
  ""|-*) echo "usage: $0 --build BUILD | --deb FILE | ROOT" >&2; exit 2 ;;
  *) root=$1 ;;
esac
usr=$root/usr
program=$usr/bin/corvanictest
[[ -x $program ]] || { echo "FAIL: no program at $program" >&2; exit 1; }

# --- the layout
desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
man=$usr/share/man/man1/corvanictest.1.gz
completion=$usr/share/bash-completion/completions/corvanictest
copyright=$usr/share/doc/corvanictest/copyright
changelog=$usr/share/doc/corvanictest/changelog.gz
jobscript=$usr/share/corvanictest/scan-array.sbatch
for file in "$desktop" "$metainfo" "$man" "$completion" "$copyright" "$changelog" "$jobscript"; do
  [[ -f $file ]] || fail "missing ${file#"$root"}"
done
[[ -x $jobscript ]] || fail "the cluster job script is not executable"
grep -q '^Copyright: [0-9]' "$copyright" || fail "the copyright file has no copyright notice with a year"

# --- desktop entry and AppStream metadata
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects ${desktop#"$root"}"
grep -qx 'Exec=corvanictest' "$desktop" || fail "the desktop entry does not start corvanictest"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx 'Name=CorvanicTest' "$desktop" || fail "the desktop entry is not named CorvanicTest"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli validate rejects ${metainfo#"$root"}"
# The tree check also finds the desktop entry that the metadata launches.
appstreamcli validate-tree --no-net "$root" >/dev/null || fail "appstreamcli validate-tree rejects $root"

# --- icons: one per size, each a square PNG of that size, and the SVG
for size in 16 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [[ $(file -b "$icon" 2>/dev/null) == "PNG image data, $size x $size,"* ]] ||
    fail "no $size x $size PNG icon at ${icon#"$root"}"
done
svg=$usr/share/icons/hicolor/scalable/apps/$id.svg
[[ $(file -b "$svg" 2>/dev/null) == "SVG Scalable Vector Graphics image"* ]] || fail "no SVG icon at ${svg#"$root"}"

# --- the installed program, headless
version_line=$("$program" scan --version) || fail "scan --version failed"
version=${version_line#corvanictest }
[[ $version_line == "corvanictest $version" && $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  fail "scan --version prints '$version_line'"
# The program's own --version needs no display.
top_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) ||
  fail "corvanictest --version failed"
[[ $top_version == "$version_line" ]] || fail "corvanictest --version prints '$top_version'"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata has no release $version"
zcat "$man" | grep -q "^\.TH CORVANICTEST 1 .*CorvanicTest $version" || fail "the man page is not of version $version"
[[ $(zcat "$changelog" | head -1) == "corvanictest ($version) "* ]] ||
  fail "the changelog's newest entry is not of version $version"

# The program loads Qt only to open the window and libpari only when a
# number needs it: they are linked by the modules in the program's private
# folder, not by the program.
private=$(echo "$usr"/lib/*/corvanictest)
module=$private/window.so
for file in "$module" "$private/pari.so"; do
  [[ -f $file ]] || fail "missing usr/lib/<arch>/corvanictest/${file##*/}"
done
needed() { LC_ALL=C readelf -d "$1" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
grep -q '^libQt6\|^libpari' <<<"$(needed "$program")" &&
  fail "the program links Qt or libpari: $(needed "$program" | tr '\n' ' ')"
grep -qx 'libQt6Widgets.so.6' <<<"$(needed "$module")" || fail "the window module does not link Qt 6 Widgets"
grep -q '^libpari' <<<"$(needed "$private/pari.so")" || fail "the libpari module does not link libpari"
# The installed program finds its module: with a platform Qt does not have,
# Qt starts from the module and fails, and the program says it needs a display.
window=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=nonesuch "$program" 2>&1 >/dev/null) && status=0 || status=$?
[[ $status == 1 && $window == *"$program: cannot open the window without a display;"* ]] ||
  fail "the installed window does not start (status $status): $window"

expected=$'verdict\tPrime\nprimes\t97   :   1;   1   2   6'
out=$("$program" scan 97 2>/dev/null) || fail "scan 97 exited with $?"
[[ $out == "$expected" ]] || fail "scan 97 printed: $out"
primes=$("$program" scan 1 100 2>/dev/null | grep -c '^primes') || true
[[ $primes == 25 ]] || fail "scan 1 100 filed $primes primes, not 25"
# A factor report that needs libpari (the sieve splits the two 13-digit primes).
report=$("$program" scan --no-fermat --jobs=1 3000000000300000000007137 2>&1) || fail "the factor report exited with $?"
[[ $report == *"Prime Factors: 3 * 1000000000039 * 1000000000061;"* && $report != *"failed"* ]] ||
  fail "the factor report above 2^64 printed: $report"

# --- the man page: formats without warnings and describes every option
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "the man page formats with warnings: $warnings"
page=$(MANWIDTH=80 man -l "$man" 2>/dev/null)
mapfile -t options < <("$program" scan --help | sed -n 's/^  \(--[A-Za-z0-9-]*\).*/\1/p')
[[ ${#options[@]} -gt 0 ]] || fail "scan --help lists no options"
for option in "${options[@]}"; do
  grep -qE -- "^ {7}$option([= ]|\$)" <<<"$page" || fail "the man page describes no $option"
done

# --- bash completion: the options after "scan", the values of --mode
complete_line() {
  COMP_LINE=$1 COMP_POINT=${#1} PATH=$usr/bin:$PATH bash -c '
    source "$0"
    # Words as bash splits them, "=" being a word of its own.
    read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _corvanictest
    printf "%s\n" "${COMPREPLY[@]}"' "$completion"
}
offered=$(complete_line "corvanictest scan --")
for option in "${options[@]}"; do
  grep -qxE -- "$option=?" <<<"$offered" || fail "the completion does not offer $option"
done
[[ $(complete_line "corvanictest " | tr '\n' ' ') == "scan --help --version " ]] ||
  fail "the completion does not offer scan, --help and --version"
[[ $(complete_line "corvanictest scan --mode=a" | tr '\n' ' ') == "auto all " ]] ||
  fail "the completion does not offer the modes after --mode="
# File names after the options whose value is a file, and after ">".
files=$(mktemp -d)
touch "$files/rows-a.tsv" "$files/rows-b.tsv" "$files/other"
for line in "corvanictest scan --output=$files/rows-" "corvanictest scan --checkpoint=$files/rows-" \
            "corvanictest scan --summary=$files/rows-" "corvanictest scan --numbers=$files/rows-" \
            "corvanictest scan 1 100 > $files/rows-"; do
  [[ $(complete_line "$line" | tr '\n' ' ') == "$files/rows-a.tsv $files/rows-b.tsv " ]] ||
    fail "the completion does not offer the file names after '${line#corvanictest scan }'"
done
[[ -z $(complete_line "corvanictest scan --bases=$files/rows-") ]] ||
  fail "the completion offers file names after --bases="
rm -rf "$files"

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install checks passed (${#options[@]} options, version $version)"
