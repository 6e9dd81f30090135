#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A test process killed outright while its private audio server is paused, as CTest's timeout
# kills one (SIGKILL to the test and every process descended from it): nothing of it stays in the
# temporary folder it was given, and the server and the capture behind it do not keep running.
#   killed_test_test.sh TEST_PROGRAM GTEST_FILTER
set -euo pipefail
program=$1 filter=$2
# A paused server is up within seconds even on a loaded machine; the watcher's removal takes
# milliseconds once the process is gone.
start_bound=60 cleanup_bound=10
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lunt-killed-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

TMPDIR=$tmp "$program" --gtest_filter="$filter" >/dev/null 2>&1 &
test_pid=$!
pids+=("$test_pid")
deadline=$((SECONDS + start_bound))
until [[ -n $(find "$tmp" -name pulseaudio.pid -size +0 2>/dev/null) ]]; do
  ((SECONDS < deadline)) || { echo "FAIL: no private server started within ${start_bound} s" >&2; exit 1; }
  sleep 0.1
done
# The test pauses its server a while into a play.
sleep 2
for f in $(find "$tmp" -name '*.pid'); do pids+=("$(cat "$f")"); done
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    descendants "$child"
    echo "$child"
  done
}
for p in $(descendants "$test_pid") "$test_pid"; do kill -KILL "$p" 2>/dev/null || true; done
wait "$test_pid" 2>/dev/null || true

# A killed process counts as gone once only its exit status is left for its parent to collect.
running() { [[ -n $(ps -o stat= -p "$1" | grep -v '^Z') ]]; }
anything_left() {
  [[ -n $(ls -A "$tmp") ]] && return 0
  for p in "${pids[@]:1}"; do running "$p" && return 0; done
  return 1
}
deadline=$((SECONDS + cleanup_bound))
while anything_left && ((SECONDS < deadline)); do sleep 0.1; done
anything_left || { echo "nothing left, no server running"; exit 0; }
if [[ -n $(ls -A "$tmp") ]]; then
  echo "FAIL: left in the temporary folder:" >&2
  find "$tmp" -mindepth 1 -maxdepth 2 -printf '  %P\n' >&2
fi
for p in "${pids[@]:1}"; do
  running "$p" && echo "FAIL: still running: $(ps -o pid=,stat=,comm= -p "$p")" >&2
done
exit 1
