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

# shellcheck source=test_lib.sh
source "$here/test_lib.sh"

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
on_server() { XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200 "$@"; }

plays_bit_exact() {
  "$audio_server" start "$server" || return 1
  local status=0
  on_server win play sip2 key:1 code:3 --gap 0.5 || status=1
  sleep 1
  in_capture 0 alone sip2 key:1 sip2 code:3 || status=1
  "$audio_server" stop "$server"
  return $status
}
check "play captured bit-exact at the audio server" plays_bit_exact

# A device by its number or by its name as `devices` lists it; an unknown one is refused.
devices_by_number_and_name() {
  "$audio_server" start "$server" || return 1
  local status=0 name
  name=$(on_server win devices | sed -n 2p | cut -f1)
  [[ -n $name ]] && on_server win play lunt code:1 --device 0 &&
    on_server win play lunt code:2 --device "$name" &&
    ! on_server win play lunt code:1 --device "no such device" 2>"$work/err" &&
    grep -q "device not found" "$work/err" || status=1
  sleep 1
  in_capture 0 whole lunt code:1 lunt code:2 || status=1
  "$audio_server" stop "$server"
  return $status
}
check "a device by number and by name; an unknown one refused" devices_by_number_and_name

# fails_within SECONDS LABEL SINCE COMMAND...: the command exits 1 with one line on stderr within
# SECONDS of its start, or (SINCE a file) of the time written in that file.
fails_within() {
  local bound=$1 label=$2 since=$3
  shift 3
  local started=$EPOCHREALTIME code took
  "$@" 2>"$work/err"
  code=$?
  [[ $since != - ]] && started=$(cat "$since")
  took=$(echo "$EPOCHREALTIME - $started" | bc)
  echo "  $label: exit $code after $took s: $(cat "$work/err")" >&2
  [[ $code == 1 && $(wc -l <"$work/err") == 1 ]] && (($(echo "$took < $bound" | bc)))
}

# The program as a Windows program starts it, by cmd, which exits with its exit code. When a
# sound server stops answering, a play ends by TerminateProcess with its device thread given up
# on; Wine's loader process then sometimes crashes itself (SIGSEGV, status 139 on a loaded
# machine) inside Wine's ntdll while it terminates the audio driver's threads, after the
# program's own exit code has been set. Windows programs, cmd included, see that code.
win_from_cmd() { "$here/wine.sh" cmd /c "$(windows_path "$exe")" "$@"; }

# Pauses the server after a while and notes when in $work/paused_at.
pause_server_after() {
  sleep "$1" && kill -STOP "$(cat "$server/pulseaudio.pid")" && echo "$EPOCHREALTIME" >"$work/paused_at"
}

# A paused server (SIGSTOP) under a play: the command fails with one line within the bounds the
# Linux build keeps (3 s of the pause mid-play, 3.5 s when paused before), and once the server
# runs again the next play is whole.
paused_server_bounded() {
  "$audio_server" start "$server" || return 1
  local status=0
  pause_server_after 1.5 &
  fails_within 3 "paused mid-play" "$work/paused_at" on_server win_from_cmd play dtiv circular:11 ||
    status=1
  fails_within 3.5 "paused before" - on_server win_from_cmd play lunt code:1 || status=1
  kill -CONT "$(cat "$server/pulseaudio.pid")"
  sleep 1  # the server plays out what it held of the interrupted signal
  local before
  before=$(captured_bytes)
  on_server win play lunt code:5 && sleep 1 && in_capture "$before" whole lunt code:5 || status=1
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

checks_done
