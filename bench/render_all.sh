#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every key of every mode, in one run (compare_runs: alternately, medians and ratios), on disk
# and on tmpfs:
# - `lunt-tones render all -d DIR` (one process, 219 files, each synced before it is renamed
#   into place) against 219 sox processes, each making one key's number of samples;
# - 219 `lunt-tones render` processes against the same 219 sox processes.
# sox gets `-r 8000` before `-n`, so that it synthesises at 8000 Hz rather than at its default
# rate and resampling: the same work as lunt-tones.
#   bench/render_all.sh [BUILD_DIR]   (LUNT_BENCH_DISK: a folder on disk, default /var/tmp)
set -euo pipefail
build=$(realpath "${1:-build}")
tones=$build/src/cli/lunt-tones
compare=$build/bench/compare_runs
runs=11
command -v sox >/dev/null || {
  echo "sox is needed for the comparison: apt-get install -y --no-install-recommends sox" >&2
  exit 1
}
disk=$(mktemp -d "${LUNT_BENCH_DISK:-/var/tmp}/lunt-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/lunt-bench.XXXXXX)
trap 'rm -rf "$disk" "$shm"' EXIT

# mode, key and samples of every key, from the list's "N samples".
"$tones" list | tail -n +2 |
  awk -F'\t' '{ match($5, /[0-9]+ samples/); print $1 "\t" $2 "\t" substr($5, RSTART, RLENGTH - 8) }' \
    >"$shm/keys"
keys=$(wc -l <"$shm/keys")
samples=$(awk -F'\t' '{ n += $3 } END { print n }' "$shm/keys")
# One script per contender: run as `bash SCRIPT FOLDER`, each key its own process.
{
  echo 'mkdir -p "$1"'
  n=0
  while IFS=$'\t' read -r _ _ count; do
    echo "sox -r 8000 -n -b 16 -c 1 -e signed-integer \"\$1/k$((n++)).wav\" synth ${count}s sine 1071"
  done <"$shm/keys"
} >"$shm/sox_keys.sh"
{
  echo 'mkdir -p "$1"'
  n=0
  while IFS=$'\t' read -r mode key _; do
    printf '%q render %q %q -o "$1/k%d.wav"\n' "$tones" "$mode" "$key" $((n++))
  done <"$shm/keys"
} >"$shm/lunt_keys.sh"

printf 'keys: %d (%d samples, %.1f s of audio)\n' "$keys" "$samples" "$(echo "$samples/8000" | bc -l)"
for place in "$disk" "$shm"; do
  kind=$([[ $place == /dev/shm/* ]] && echo tmpfs || echo disk)
  echo "== render all, one process, against $keys sox processes, on $kind"
  "$compare" --runs $runs "render all" -- "$tones" render all -d "$place/all{n}" -- \
    "$keys sox" -- bash "$shm/sox_keys.sh" "$place/sox{n}"
  echo "== $keys lunt-tones processes against $keys sox processes, on $kind"
  "$compare" --runs $runs "$keys lunt-tones" -- bash "$shm/lunt_keys.sh" "$place/one{n}" -- \
    "$keys sox" -- bash "$shm/sox_keys.sh" "$place/sox{n}"
  rm -rf "${place:?}"/*
done
