#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The headless scan with chosen lists and JSON lines, an earlier build
# (OLD=..., default the baseline binary /work/baseline/corvanictest)
# against this build, as bench/batch_speed.sh measures the defaults (the
# same script, with SETS=lists):
#
#   bench/batch_lists_speed.sh [PAIRS] [SCALE]
#
# 10^6 numbers from 10^11 and from 10^18 (times SCALE), --jobs=1 unless the
# label says otherwise; the byte check, the interleaving and the medians are
# batch_speed.sh's.
exec env SETS=lists "$(dirname "$0")/batch_speed.sh" "$@"
