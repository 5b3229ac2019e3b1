#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window as a screen reader reads it over AT-SPI: starts an X server
# (Xvfb) and a D-Bus session, runs the program in it with Qt's accessibility
# bridge on, and checks the tree with pyatspi (atspi_tree.py).
#
# Usage: atspi_test.sh PROGRAM
# Exit status: 0 passed, 1 failed, 77 skipped (no X server, D-Bus session or
# accessibility bus could be started here; with CORVANIC_CI=1 that is a
# failure, so that CI never passes without the check).
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3  # the system's, which has pyatspi

unavailable() {
  if [[ "${CORVANIC_CI:-0}" == 1 ]]; then
    echo "atspi test: FAILED: $* (CORVANIC_CI=1: the check must run)" >&2
    exit 1
  fi
  echo "atspi test: SKIPPED: $* (scripts/setup installs what it needs)" >&2
  exit 77
}

command -v Xvfb >/dev/null || unavailable "no Xvfb"
command -v dbus-run-session >/dev/null || unavailable "no dbus-run-session (dbus-daemon)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || unavailable "no accessibility bus (at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || unavailable "no pyatspi (python3-pyatspi)"

work=$(mktemp -d)
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[[ -s "$work/display" ]] || unavailable "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# The session bus, and in it the accessibility bus (started on demand).
dbus-run-session -- true 2>/dev/null || unavailable "no D-Bus session bus could be started"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- "$python" "$here/atspi_tree.py" "$program" 2> >(grep -v '^dbus-daemon\[' >&2) || status=$?
[[ $status == 77 ]] && unavailable "the accessibility bus did not start"
exit "$status"
