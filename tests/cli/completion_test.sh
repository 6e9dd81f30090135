#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of lunt-tones, as bash would call it for a command line being typed.
#   completion_test.sh LUNT_TONES_DIR COMPLETION_FILE
set -uo pipefail
export PATH=$1:$PATH
source /usr/share/bash-completion/bash_completion
source "$2"
passed=0 failed=0
# expect "LINE" "WORD..." : completing the last word of LINE offers (at least) these words
expect() {
  local line=$1
  shift
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _lunt_tones lunt-tones "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local want
  for want in "$@"; do
    if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$want"; then
      echo "FAIL: '$line' offers [${COMPREPLY[*]}], not $want" >&2
      failed=$((failed + 1))
      return
    fi
  done
  passed=$((passed + 1))
}
expect "lunt-tones re" render
expect "lunt-tones " list render play devices
expect "lunt-tones play l" lunt
expect "lunt-tones render " dtiv sip2 sip1 lunt all
# Bash splits words at ':', so what is offered after "code:" is the part after it.
expect "lunt-tones render lunt code:1" 1 10
expect "lunt-tones play dtiv circ" circular:7 circular:11
expect "lunt-tones play sip2 key:" 1 8
expect "lunt-tones play lunt code:1 --de" --device --detune
expect "lunt-tones play lunt code:1 --device n" null
expect "lunt-tones list --" --json
expect "lunt-tones " decode
expect "lunt-tones decode --" --raw --rate --device --seconds --mode --json
expect "lunt-tones decode --mode s" sip2 sip1
expect "lunt-tones decode --device n" null
expect "lunt-tones devices --" --capture
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
