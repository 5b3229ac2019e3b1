# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for corvanictest: "scan", --help and --version, and the
# options of the scan. The options, and the values of an option written as
# --NAME=A|B|C, are read from "corvanictest scan --help" of the program being
# completed, so they follow the installed program; after an option whose
# value the help names FILE or CKPT, and after a redirection (">"), file
# names are offered.

_corvanictest_scan_help() {
  "$1" scan --help 2>/dev/null | sed -n 's/^  \(--[A-Za-z0-9-]*=\{0,1\}[^ ]*\).*/\1/p'
}

_corvanictest() {
  local program=${COMP_WORDS[0]} word=${COMP_WORDS[COMP_CWORD]}
  # The whole argument under the cursor: bash splits "--mode=al" into
  # "--mode", "=" and "al".
  local line=${COMP_LINE:0:COMP_POINT}
  local arg=${line##*[[:space:]]}
  COMPREPLY=()

  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'scan --help --version' -- "$word")
    return 0
  fi
  [[ ${COMP_WORDS[1]} == scan ]] || return 0
  # A file after a redirection: "> rows.tsv", ">rows.tsv", "2>> log".
  local before=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $before == *'>' || $arg == *'>'* ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "${arg##*>}")
    return 0
  fi
  [[ $arg == -* ]] || return 0

  local entry
  if [[ $arg == --*=* ]]; then
    local name=${arg%%=*} value=${arg#*=}
    entry=$(_corvanictest_scan_help "$program" | grep -m1 -e "^$name=")
    local choices=${entry#*=}
    [[ -n $entry ]] || return 0
    if [[ $choices == FILE* || $choices == CKPT ]]; then
      # A file name (the help names the value FILE or CKPT).
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$value")
    elif [[ $choices == *'|'* ]]; then
      # The choices the help lists as --NAME=A|B|C.
      mapfile -t COMPREPLY < <(compgen -W "${choices//|/ }" -- "$value")
    else
      return 0
    fi
    # Without "=" among the word breaks the word is the whole argument.
    if [[ $word == "$name="* ]]; then COMPREPLY=("${COMPREPLY[@]/#/$name=}"); fi
    return 0
  fi
  local options=()
  while IFS= read -r entry; do
    case $entry in
      *=*) options+=("${entry%%=*}=") ;;
      *) options+=("$entry") ;;
    esac
  done < <(_corvanictest_scan_help "$program")
  mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$arg")
  # An option that takes a value is completed up to its "=".
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *= ]]; then compopt -o nospace 2>/dev/null; fi
  return 0
}

complete -F _corvanictest corvanictest
