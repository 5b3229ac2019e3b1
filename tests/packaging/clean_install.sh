#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a CorvanicTest package on a fresh, minimal Debian 12 (a debootstrap
# chroot, no recommended packages), runs it there headless, in the window
# under Xvfb and through man, then removes it: the check that the package's
# dependencies are complete. Needs root and the Debian mirror; takes a few
# minutes and about 700 MB under /tmp while it runs. Not part of CI.
#   tests/packaging/clean_install.sh build/corvanictest_*.deb
set -euo pipefail
[[ $# -eq 1 && -f $1 ]] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "clean_install: needs root (debootstrap, chroot)" >&2; exit 1; }
deb=$(realpath "$1")
export DEBIAN_FRONTEND=noninteractive
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap >/dev/null

jail=$(mktemp -d /tmp/clean-bookworm.XXXXXX)
chmod 755 "$jail"   # the chroot's own users (_apt, man) must reach it
cleanup() {
  umount "$jail/proc" 2>/dev/null || true
  rm -rf --one-file-system "$jail"
}
trap cleanup EXIT
echo "== debootstrap bookworm into $jail" >&2
debootstrap --variant=minbase bookworm "$jail" http://deb.debian.org/debian >/dev/null
mount -t proc proc "$jail/proc"
cp "$deb" "$jail/tmp/corvanictest.deb"

chroot "$jail" /bin/bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  echo "== apt-get install ./corvanictest.deb" >&2
  apt-get install -y -qq --no-install-recommends /tmp/corvanictest.deb >/dev/null
  command -v corvanictest
  corvanictest --version
  primes=$(corvanictest scan 1 100 2>/dev/null | grep -c "^primes")
  [[ $primes == 25 ]] || { echo "FAIL: scan 1 100 filed $primes primes" >&2; exit 1; }
  echo "== the window under Xvfb" >&2
  apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils man-db >/dev/null
  cd /tmp
  # Started on the X server, the window must show up under its title.
  QT_QPA_PLATFORM=xcb xvfb-run -a bash -c "corvanictest & program=\$!
    for _ in \$(seq 100); do
      if xwininfo -root -tree | grep -q \"\\\"CorvanicTest\\\"\"; then kill \$program; exit 0; fi
      sleep 0.2
    done
    kill \$program; exit 1" || { echo "FAIL: the window did not show" >&2; exit 1; }
  man -w corvanictest
  echo "== apt-get remove corvanictest" >&2
  apt-get remove -y -qq corvanictest >/dev/null
  [[ ! -e /usr/bin/corvanictest ]] || { echo "FAIL: the program is still installed" >&2; exit 1; }
'
echo "clean install checks passed"
