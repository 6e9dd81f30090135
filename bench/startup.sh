#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One render as a script calls it, `lunt-tones render lunt code:1 -o FILE` (12 000 samples),
# against sox making the same 12 000 samples (16-bit mono at 8000 Hz: `-r 8000` before `-n`, so
# that sox synthesises at that rate and does not resample), and against wav_floor, a static
# program that only writes such a file (the floor of a process). On tmpfs and on disk, run
# alternately in one run (compare_runs); prints the medians and the ratios.
#   bench/startup.sh [BUILD_DIR]      (LUNT_BENCH_DISK: a folder on disk, default /var/tmp)
set -euo pipefail
build=$(realpath "${1:-build}")
tones=$build/src/cli/lunt-tones
compare=$build/bench/compare_runs
floor=$build/bench/wav_floor
command -v sox >/dev/null || {
  echo "sox is needed for the comparison: apt-get install -y --no-install-recommends sox" >&2
  exit 1
}
disk=$(mktemp -d "${LUNT_BENCH_DISK:-/var/tmp}/lunt-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/lunt-bench.XXXXXX)
trap 'rm -rf "$disk" "$shm"' EXIT
for place in "$shm" "$disk"; do
  kind=$([[ $place == /dev/shm/* ]] && echo tmpfs || echo disk)
  echo "== one render against sox, on $kind ($place)"
  "$compare" "render lunt code:1" -- "$tones" render lunt code:1 -o "$place/lunt.wav" -- \
    "sox synth" -- sox -r 8000 -n -b 16 -c 1 -e signed-integer "$place/sox.wav" synth 12000s \
    sine 1071
  echo "== one render against the floor of a process, on $kind"
  "$compare" "render lunt code:1" -- "$tones" render lunt code:1 -o "$place/lunt.wav" -- \
    "wav_floor" -- "$floor" "$place/floor.wav"
done
