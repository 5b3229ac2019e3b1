#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The include rule of src/: each folder may include only itself and the
# folders below it, no folder but desktop includes a Qt header, and a header
# whose opening comment says it is "private to <folder>/" is included only
# from that folder. Lists every offending #include and fails when there is
# one.
#
# Usage: tests/check_layers.sh [SRC_DIR]   (default: the src/ next to tests/)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}

# Bottom to top. desktop and headless are two hosts side by side: each may
# include every core folder, neither the other.
core=(platform bignum factors batch ui timing scan window)
declare -A allowed
below=""
for folder in "${core[@]}"; do
  allowed[$folder]="$below $folder"
  below="$below $folder"
done
allowed[desktop]="$below desktop"
allowed[headless]="$below headless"

# The private headers, as folder/file: the opening comment (the lines before
# the first that is neither a comment nor #pragma) names the folder.
declare -A private
for header in "$src"/*/*.h; do
  folder=$(basename "$(dirname "$header")")
  if sed -n '/^[[:space:]]*\(\/\/\|#pragma\|$\)/!q;p' "$header" |
     grep -qi "private to \(src/\)\?$folder/"; then
    private[$folder/$(basename "$header")]=1
  fi
done

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ -z ${allowed[$folder]+set} ]]; then
    echo "src/$folder: not in the layer list of $0" >&2
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"${rest#*:}")
    header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"${rest#*:}")
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "src/$folder/${file#"$dir"}:$line: includes $target/, which $folder/ may not include" >&2
      status=1
    elif [[ $target != "$folder" && -n ${private[$header]+set} ]]; then
      echo "src/$folder/${file#"$dir"}:$line: includes $header, which is private to $target/" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir"* /dev/null || true)
  if [[ $folder != desktop ]]; then
    while IFS= read -r hit; do
      echo "src/$folder/${hit#"$dir"}: Qt outside desktop/" >&2
      status=1
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$dir"* /dev/null || true)
  fi
done
exit $status
