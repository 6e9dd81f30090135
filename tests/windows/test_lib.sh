#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the Windows tests share, sourced by them: counting checks, and finding the Linux
# lunt-tones' renders in what the private audio server captured. Uses $linux (the Linux
# lunt-tones), $work (a scratch folder) and $server (the server's folder).

passed=0 failed=0
check() {  # check WHAT COMMAND...: the command succeeds
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what" >&2; failed=$((failed + 1)); fi
}
# Prints the counts; fails when a check failed.
checks_done() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}

captured_bytes() { stat -c %s "$server/captured.raw"; }

# in_capture FROM whole|alone MODE KEY [MODE KEY...]: after byte FROM of the capture, each key's
# signal (as the Linux lunt-tones renders it) whole and in order; "alone": silence elsewhere.
# The gaps between signals are the time between two opens of the device, not a count.
in_capture() {
  local from=$1 how=$2
  shift 2
  local files=()
  while (($#)); do
    "$linux" render "$1" "$2" --raw >"$work/signal-${#files[@]}.raw" || return 1
    files+=("$work/signal-${#files[@]}.raw")
    shift 2
  done
  python3 - "$server/captured.raw" "$from" "$how" "${files[@]}" <<'PY'
import sys
captured = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):]
rest, at = bytearray(), 0
for path in sys.argv[4:]:
    signal = open(path, 'rb').read()
    found = captured.find(signal, at)
    if found < 0 or found % 2:
        open(path + '.captured', 'wb').write(captured)
        sys.exit("%s is not in the capture whole, in order (%d bytes captured, kept beside it)" %
                 (path, len(captured)))
    rest += captured[at:found]
    at = found + len(signal)
rest += captured[at:]
if sys.argv[3] == 'alone' and any(rest):
    sys.exit("the capture holds sound outside the signals")
PY
}
