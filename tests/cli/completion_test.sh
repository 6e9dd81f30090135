#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of lunt-tones, as bash would call it for a command line being typed.
#   completion_test.sh LUNT_TONES_DIR COMPLETION_FILE
set -uo pipefail
export PATH=$1:$PATH
# Completing device names runs lunt-tones, whose sound library writes into the home folder: it
# gets one of its own, and the caller's is left as it was (checked at the end).
callers_home=${HOME:-}
home_before=$( [[ -n $callers_home ]] && find "$callers_home" -maxdepth 3 2>/dev/null | sort)
own_home=$(mktemp -d)
trap 'rm -rf "$own_home"' EXIT
export HOME=$own_home XDG_RUNTIME_DIR=$own_home XDG_CONFIG_HOME=$own_home/.config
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
    # Not grep -q: it would end before printf has written all, failing the pipe (pipefail).
    if ! printf '%s\n' "${COMPREPLY[@]}" | grep -xF -- "$want" >/dev/null; then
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
expect "lunt-tones " check
expect "lunt-tones check l" lunt
expect "lunt-tones check lunt code:1" 1 10
expect "lunt-tones check lunt code:1 --" --device --capture --repeat --gap --detune --sweep-detune --level --json --report
expect "lunt-tones check lunt code:1 --device n" null
expect "lunt-tones check lunt code:1 --capture n" null
home_after=$( [[ -n $callers_home ]] && find "$callers_home" -maxdepth 3 2>/dev/null | sort)
if [[ $home_after != "$home_before" ]]; then
  echo "FAIL: the caller's home changed: $(diff <(echo "$home_before") <(echo "$home_after") | grep '^[<>]')" >&2
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
