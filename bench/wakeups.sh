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
switches() {  # all context switches of all threads of process $1 so far
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}
rate() {  # runs the command, prints its wakeups a second between $from and $to seconds
  "$@" &
  local pid=$! a b
  sleep $from
  a=$(switches $pid)
  sleep $((to - from))
  b=$(switches $pid)
  wait $pid
  echo "($b - $a) / ($to - $from)" | bc -l
}

printf 'wakeups a second during playback (%d s to %d s of dtiv circular:11)\n' $from $to
for i in 1 2 3; do
  ours=$(rate "$tones" play dtiv circular:11)
  theirs=$(rate aplay -q -D default -t raw -f S16_LE -c 1 -r 8000 "$dir/signal.raw")
  printf 'run %d: lunt-tones %6.1f   aplay %6.1f   ratio %.2f\n' "$i" "$ours" "$theirs" \
    "$(echo "$ours / $theirs" | bc -l)"
done
