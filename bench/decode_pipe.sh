#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# decode from a pipe against decode of the same file by its path: every key back to back (the
# files of `render all` joined by sox, 402 s of signal), as a WAV file and as raw samples, run
# alternately in one run (compare_runs). The CPU time counts every process of each side (cat
# and lunt-tones for the pipe), so that a reader waking its writer for every small read shows.
#   bench/decode_pipe.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
tones=$build/src/cli/lunt-tones
compare=$build/bench/compare_runs
command -v sox >/dev/null || {
  echo "sox is needed to join the files: apt-get install -y --no-install-recommends sox" >&2
  exit 1
}
dir=$(mktemp -d /dev/shm/lunt-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$tones" render all -d "$dir/all"
sox "$dir"/all/*/*.wav "$dir/keys.wav"
sox "$dir/keys.wav" -t raw "$dir/keys.raw"
echo "== decode - from a pipe against decode FILE, a WAV file of every key"
"$compare" --runs 21 "cat | decode -" -- sh -c "cat '$dir/keys.wav' | '$tones' decode -" -- \
  "decode FILE" -- sh -c "'$tones' decode '$dir/keys.wav'"
echo "== the same, raw samples (--raw)"
"$compare" --runs 21 "cat | decode --raw -" -- sh -c "cat '$dir/keys.raw' | '$tones' decode --raw -" -- \
  "decode --raw FILE" -- sh -c "'$tones' decode --raw '$dir/keys.raw'"
