#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes lunt-tones decode (files and standard input) with libFuzzer under AddressSanitizer and
# UBSan: builds build-fuzz/ with clang, makes the seed corpus, and runs the target.
#   scripts/fuzz.sh [SECONDS [WORKERS]]   default 60 s, 2 workers
# The corpus grows in build-fuzz/corpus; findings (crash-*, timeout-*, oom-*) land in
# build-fuzz/findings. A hang is an input that takes over 2 s; memory is held under 256 MB.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
workers=${2:-2}
dir=build-fuzz
# An input is small; a decode of one that takes longer than this has hung.
hang_seconds=2
rss_limit_mb=256
max_input_bytes=65536

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DLUNT_BUILD_FUZZ=ON -DBUILD_TESTING=OFF \
  -DLUNT_BUILD_UI=OFF -DLUNT_BUILD_BENCH=OFF -DLUNT_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target decode_fuzzer fuzz_seeds
mkdir -p "$dir/corpus" "$dir/findings"
# The quarantine of freed memory is kept small, so that the peak memory is the decoder's own. The
# reports go to files too: decode keeps stderr closed while libsndfile runs.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:quarantine_size_mb=16:log_path=$PWD/$dir/findings/sanitizer
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$PWD/$dir/findings/sanitizer
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
cd "$dir/findings"
exec ../tests/fuzz/decode_fuzzer -max_total_time="$seconds" -timeout="$hang_seconds" \
  -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$rss_limit_mb" -max_len="$max_input_bytes" \
  -print_final_stats=1 -jobs="$workers" -workers="$workers" \
  ../corpus ../tests/fuzz/seeds
