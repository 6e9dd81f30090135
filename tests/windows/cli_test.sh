#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lunt-tones.exe under Wine as a user runs it, against the Linux lunt-tones: the same bytes for
# the lists and all 219 renders (to files by Windows paths and to standard output), the same
# exit status and message for bad input, and playback captured bit-exact at a private audio
# server.
#   cli_test.sh LUNT_TONES_EXE LINUX_LUNT_TONES AUDIO_SERVER_SCRIPT WORK_DIR
set -uo pipefail
exe=$1 linux=$2 audio_server=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
win() { "$here/wine.sh" "$exe" "$@"; }
# Wine maps the drive Z: to the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

passed=0 failed=0
check() {  # check WHAT COMMAND...: the command succeeds
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what" >&2; failed=$((failed + 1)); fi
}

rm -rf "$work"
mkdir -p "$work"

same_output() {  # the same stdout bytes and exit status
  win "$@" >"$work/win.out" 2>"$work/win.err"
  local ws=$?
  "$linux" "$@" >"$work/linux.out" 2>"$work/linux.err"
  local ls=$?
  [[ $ws == "$ls" ]] && cmp -s "$work/win.out" "$work/linux.out" || {
    echo "  $*: exit $ws against $ls; $(cmp "$work/win.out" "$work/linux.out" 2>&1)" >&2
    return 1
  }
}
same_failure() {  # the same exit status and the same message
  same_output "$@" && cmp -s "$work/win.err" "$work/linux.err" || {
    echo "  $*: stderr $(cat "$work/win.err") against $(cat "$work/linux.err")" >&2
    return 1
  }
}

check "list" same_output list
check "list --json" same_output list --json
check "list of a mode by its Cyrillic caption" same_output list ЛУНТ
check "a render to standard output" same_output render dtiv circular:11 --raw
check "a WAV to standard output" same_output render sip2 Передача
check "a detuned, quieter render" same_output render lunt "3 - 8" --raw --detune 1.5 --level -20
check "an unknown key" same_failure render lunt code:99
check "an unknown mode" same_failure list sip3
check "an unknown option" same_failure render lunt code:1 --loud
check "no command" same_failure

renders_match() {
  win render all -d "$(windows_path "$work/windows")" && "$linux" render all -d "$work/linux" &&
    [[ $(find "$work/linux" -name '*.wav' | wc -l) == 219 ]] && diff -r "$work/windows" "$work/linux"
}
check "all 219 renders, by a Windows path" renders_match

file_by_windows_path() {
  win render lunt key:3 -o "$(windows_path "$work/key3.wav")" &&
    "$linux" render lunt key:3 -o "$work/key3-linux.wav" && cmp "$work/key3.wav" "$work/key3-linux.wav" &&
    win render lunt key:3 --raw -o "$(windows_path "$work/key3.wav")" &&
    [[ $(stat -c %s "$work/key3.wav") == 40000 ]] && ! ls "$work" | grep -q '^lnt'
}
check "a file written, then replaced, by a Windows path" file_by_windows_path

missing_folder() {
  win render lunt code:1 -o "$(windows_path "$work/no/such/folder/x.wav")" 2>"$work/err"
  [[ $? == 2 ]] && grep -q 'does not exist' "$work/err"
}
check "a missing folder is bad input" missing_folder

# Playback: Wine's waveOut reaches the private server as 16-bit mono at 8000 Hz, unresampled.
# The server's socket path must fit a Unix socket address wherever the build tree is.
server=$(mktemp -d /tmp/lunt-wine-XXXXXX)
trap 'rm -rf "$server"' EXIT
plays_bit_exact() {
  "$audio_server" start "$server" || return 1
  local status=0
  (
    export XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200
    win play sip2 key:1 code:3 --gap 0.5
  ) || status=1
  sleep 1
  "$linux" render sip2 key:1 --raw >"$work/first.raw"
  "$linux" render sip2 code:3 --raw >"$work/second.raw"
  python3 - "$server/captured.raw" "$work/first.raw" "$work/second.raw" <<'PY' || status=1
import sys
captured, first, second = (open(p, 'rb').read() for p in sys.argv[1:])
# Each signal whole, the second after the first, silence everywhere else (the gap between them
# is the time between two opens of the device, not a count of samples).
a = captured.find(first)
b = captured.find(second, a + len(first)) if a >= 0 else -1
if a < 0 or b < 0 or a % 2 or b % 2:
    sys.exit("the signals are not in the capture whole, in order (%d bytes captured)" % len(captured))
rest = captured[:a] + captured[a + len(first):b] + captured[b + len(second):]
if any(rest):
    sys.exit("the capture holds sound outside the signals")
PY
  "$audio_server" stop "$server"
  return $status
}
check "play captured bit-exact at the audio server" plays_bit_exact

# A device by its number or by its name as `devices` lists it; an unknown one is refused.
devices_by_number_and_name() {
  "$audio_server" start "$server" || return 1
  local status=0
  (
    export XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200
    local name
    name=$(win devices | sed -n 2p | cut -f1)
    [[ -n $name ]] && win play lunt code:1 --device 0 && win play lunt code:2 --device "$name" &&
      ! win play lunt code:1 --device "no such device" 2>"$work/err" &&
      grep -q "device not found" "$work/err"
  ) || status=1
  sleep 1
  "$linux" render lunt code:1 --raw >"$work/first.raw"
  "$linux" render lunt code:2 --raw >"$work/second.raw"
  python3 -c 'import sys; d, a, b = (open(p, "rb").read() for p in sys.argv[1:]); i = d.find(a); sys.exit(0 if i >= 0 and d.find(b, i + len(a)) > 0 else "not both whole: %d %d of %d" % (i, d.find(b), len(d)))' \
    "$server/captured.raw" "$work/first.raw" "$work/second.raw" || status=1
  "$audio_server" stop "$server"
  return $status
}
check "a device by number and by name; an unknown one refused" devices_by_number_and_name

# A paused server (SIGSTOP) under a play: the command fails with one line within the bounds the
# Linux build keeps (3 s of the pause mid-play, 3.5 s when paused before), and once the server
# runs again the next play is whole.
paused_server_bounded() {
  "$audio_server" start "$server" || return 1
  local status=0 pid
  pid=$(cat "$server/pulseaudio.pid")
  (
    export XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200
    win play dtiv circular:11 2>"$work/mid.err" &
    local player=$!
    sleep 1.5
    kill -STOP "$pid"
    local paused=$EPOCHREALTIME
    wait $player
    local code=$?
    local took
    took=$(echo "$EPOCHREALTIME - $paused" | bc)
    echo "  paused mid-play: exit $code after $took s: $(cat "$work/mid.err")" >&2
    [[ $code == 1 && $(wc -l <"$work/mid.err") == 1 ]] && (($(echo "$took < 3" | bc)))
  ) || status=1
  (
    export XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200
    local started=$EPOCHREALTIME
    win play lunt code:1 2>"$work/before.err"
    local code=$?
    local took
    took=$(echo "$EPOCHREALTIME - $started" | bc)
    echo "  paused before: exit $code after $took s: $(cat "$work/before.err")" >&2
    [[ $code == 1 && $(wc -l <"$work/before.err") == 1 ]] && (($(echo "$took < 3.5" | bc)))
  ) || status=1
  kill -CONT "$pid"
  sleep 1  # the server plays out what it held of the interrupted signal
  (
    export XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200
    local before
    before=$(stat -c %s "$server/captured.raw")
    win play lunt code:5 && sleep 1 &&
      "$linux" render lunt code:5 --raw >"$work/again.raw" &&
      python3 -c 'import sys; d=open(sys.argv[1],"rb").read()[int(sys.argv[3]):]; s=open(sys.argv[2],"rb").read(); sys.exit(0 if s in d else "not whole")' \
        "$server/captured.raw" "$work/again.raw" "$before"
  ) || status=1
  "$audio_server" stop "$server"
  return $status
}
check "a paused server fails a play within the bounds, and the next play is whole" paused_server_bounded

no_server_fails_at_once() {
  local dir=$work/no-server
  mkdir -p "$dir"
  local start=$SECONDS
  XDG_RUNTIME_DIR=$dir HOME=$dir PULSE_SERVER=unix:$dir/none win play lunt code:1 2>"$work/err"
  local status=$?
  [[ $status == 1 && $(wc -l <"$work/err") == 1 && $((SECONDS - start)) -lt 10 ]] || {
    echo "  exit $status: $(cat "$work/err")" >&2
    return 1
  }
}
check "play without a server fails with one line" no_server_fails_at_once

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
