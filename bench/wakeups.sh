#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wakeups a second during playback: lunt-tones play against aplay playing the same samples
# through the same ALSA default device, both into a private audio server started for the run.
# Counts the context switches (voluntary and involuntary) of all threads of each process, from
# the kernel's accounting, between 2 s and 12 s into a 16.8 s signal.
#   bench/wakeups.sh [BUILD_DIR]    (needs aplay from alsa-utils, pulseaudio, bc)
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
tones=$build/src/cli/lunt-tones
for tool in aplay pulseaudio bc; do
  command -v $tool >/dev/null || {
    echo "$tool is needed: apt-get install -y --no-install-recommends alsa-utils pulseaudio bc" >&2
    exit 1
  }
done
dir=$(mktemp -d)
trap '"$here/../tests/support/audio_server.sh" stop "$dir/server"; rm -rf "$dir"' EXIT
"$here/../tests/support/audio_server.sh" start "$dir/server"
export XDG_RUNTIME_DIR=$dir/server HOME=$dir/server
"$tones" render dtiv circular:11 --raw -o "$dir/signal.raw"

from=2 to=12
switches() {  # "ALL VOLUNTARY": the context switches of all threads of process $1 so far
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/ctxt_switches/ { n += $2 } /^voluntary_ctxt_switches/ { v += $2 }
         END { print n + 0, v + 0 }'
}
rate() {  # runs the command, prints "ALL VOLUNTARY" a second between $from and $to seconds
  "$@" &
  local pid=$! a b
  sleep $from
  a=($(switches $pid))
  sleep $((to - from))
  b=($(switches $pid))
  wait $pid
  echo "$(((b[0] - a[0]) / (to - from))) $(((b[1] - a[1]) / (to - from)))"
}

# Involuntary switches (preemptions) follow the machine's load more than the program; voluntary
# ones are the waits the program chooses.
printf 'wakeups a second during playback (%d s to %d s of dtiv circular:11), all (voluntary)\n' \
  $from $to
for i in 1 2 3; do
  ours=($(rate "$tones" play dtiv circular:11))
  theirs=($(rate aplay -q -D default -t raw -f S16_LE -c 1 -r 8000 "$dir/signal.raw"))
  printf 'run %d: lunt-tones %4d (%4d)   aplay %4d (%4d)   ratio %.2f (%.2f)\n' "$i" \
    "${ours[0]}" "${ours[1]}" "${theirs[0]}" "${theirs[1]}" \
    "$(echo "${ours[0]} / ${theirs[0]}" | bc -l)" "$(echo "${ours[1]} / ${theirs[1]}" | bc -l)"
done
