#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders every key of every mode three ways in one run: one lunt-tones process per key, all keys
# in one `lunt-tones render all -d` process, and the same amount of audio with sox's synth;
# prints the times and their ratios.
#   bench/render_all.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tones=$build/src/cli/lunt-tones
command -v sox >/dev/null || {
  echo "sox is needed for the comparison: apt-get install -y --no-install-recommends sox" >&2
  exit 1
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tones" list | tail -n +2 | cut -f1,2 >"$out/keys"
keys=$(wc -l <"$out/keys")

start=$(date +%s.%N)
n=0
while IFS=$'\t' read -r mode key; do
  "$tones" render "$mode" "$key" --raw -o "$out/k$((n++)).raw"
done <"$out/keys"
ours=$(echo "$(date +%s.%N) - $start" | bc -l)
samples=$(($(cat "$out"/k*.raw | wc -c) / 2))

# sox: one synth per key, each as long as that key's signal on average.
seconds=$(echo "$samples / 8000 / $keys" | bc -l)
start=$(date +%s.%N)
for _ in $(seq "$keys"); do
  sox -n -r 8000 -c 1 -b 16 -e signed-integer "$out/s.raw" synth "$seconds" sine 1071 : synth "$seconds" sine 1241 2>/dev/null || \
    sox -n -r 8000 -c 1 -b 16 -e signed-integer "$out/s.raw" synth "$seconds" sine 1071
done
theirs=$(echo "$(date +%s.%N) - $start" | bc -l)

start=$(date +%s.%N)
"$tones" render all -d "$out/batch"
batch=$(echo "$(date +%s.%N) - $start" | bc -l)

printf 'keys rendered:             %d (%d samples, %.1f s of audio)\n' "$keys" "$samples" "$(echo "$samples/8000" | bc -l)"
printf 'one process per key:       %.3f s\n' "$ours"
printf 'render all, one process:   %.3f s\n' "$batch"
printf 'sox synth, same keys:      %.3f s\n' "$theirs"
printf 'ratio per-key/sox:         %.2f\n' "$(echo "$ours / $theirs" | bc -l)"
printf 'ratio batch/sox:           %.3f\n' "$(echo "$batch / $theirs" | bc -l)"
printf 'ratio batch/per-key:       %.3f\n' "$(echo "$batch / $ours" | bc -l)"
