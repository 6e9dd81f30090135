#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lunt-tones.exe under Wine as a user runs it, against the Linux lunt-tones: the same bytes for
# the lists and all 219 renders (to files by Windows paths and to standard output), the same
# exit status and message for bad input, and playback captured bit-exact at a private audio
# server.
#   cli_test.sh LUNT_TONES_EXE LINUX_LUNT_TONES AUDIO_SERVER_SCRIPT WORK_DIR CODE_PAGE_PROBE_EXE
set -uo pipefail
exe=$1 linux=$2 audio_server=$3 work=$4 code_page_probe=$5
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=test_lib.sh
source "$here/test_lib.sh"
new_work_folder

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

# A path is taken as Windows takes it: "/" as "\", ".." resolved, a trailing dot or space dropped
# (a name that ends in one cannot be opened by the usual means of Windows).
paths_as_windows_takes_them() {
  local folder=$work/forms status=0 case given made
  rm -rf "$folder"
  mkdir -p "$folder/sub"
  for case in 'sub\..\up.wav:up.wav' 'dot.wav.:dot.wav' 'space.wav :space.wav'; do
    given=${case%%:*} made=${case#*:}
    win render lunt code:1 -o "$(windows_path "$folder")\\$given" && [[ -f $folder/$made ]] ||
      { echo "  $given: $(ls "$folder" | tr '\n' ' ')" >&2; status=1; }
  done
  win render lunt code:1 -o "Z:${folder}/sub/forward.wav" && [[ -f $folder/sub/forward.wav ]] || status=1
  [[ $(ls "$folder" | sort | tr '\n' ' ') == "dot.wav space.wav sub up.wav " ]] || {
    echo "  made: $(ls "$folder" | tr '\n' ' ')" >&2
    status=1
  }
  return $status
}
check "paths made whole as Windows makes them" paths_as_windows_takes_them

missing_folder() {
  win render lunt code:1 -o "$(windows_path "$work/no/such/folder/x.wav")" 2>"$work/err"
  [[ $? == 2 ]] && grep -qF "the folder '$(windows_path "$work/no/such/folder")' does not exist" "$work/err" || {
    echo "  $(cat "$work/err")" >&2
    return 1
  }
}
check "a missing folder is bad input, named with single backslashes" missing_folder

# Every character of a path typed in UTF-8 reaches the file system.
cyrillic_folder() {
  local folder=$work/out/Папка
  win render all -d "$(windows_path "$folder")" &&
    [[ $(find "$folder" -name '*.wav' | wc -l) == 219 ]] &&
    cmp "$folder/lunt/code_1.wav" "$work/linux/lunt/code_1.wav" &&
    [[ $(ls "$work/out") == Папка ]]
}
check "render all into a folder with a Cyrillic name" cyrillic_folder

# A path of 600 characters as Windows sees it (past MAX_PATH, 260), to a new file and over it.
long_path() {
  local length=600 part folder=$work/long
  part=$(printf 'l%.0s' {1..100})
  while ((2 + ${#folder} + 1 + ${#part} + 5 < length)); do folder=$folder/$part; done
  local stem_length=$((length - 2 - ${#folder} - 1 - 4))
  local target=$folder/${part:0:stem_length}.wav
  mkdir -p "$folder"
  [[ $(windows_path "$target" | wc -m) == "$length" ]] || return 1
  win render lunt key:3 -o "$(windows_path "$target")" && cmp "$target" "$work/key3-linux.wav" &&
    win render lunt key:3 --raw -o "$(windows_path "$target")" &&
    [[ $(stat -c %s "$target") == 40000 && $(ls "$folder" | wc -l) == 1 ]]
}
check "a file by a path of 600 characters, written and replaced" long_path

# render all into a new folder whose own path is past MAX_PATH (260), made by the program with
# the folders above it: every file made under it by a path of over 280 characters, with the same bytes as the Linux renders. Wine does not enforce
# MAX_PATH, so this shows the program's own handling of such paths (the \\?\ form of every
# path it makes and a temporary name of any length), not Windows' limit, which the manifest's
# longPathAware lifts on Windows 10 and later.
render_all_past_max_path() {
  local part folder=$work/long-all
  part=$(printf 'd%.0s' {1..100})
  while ((${#folder} < 280)); do folder=$folder/$part; done
  win render all -d "$(windows_path "$folder")" &&
    [[ $(find "$folder" -name '*.wav' | wc -l) == 219 ]] && diff -r "$folder" "$work/linux" &&
    ! find "$folder" -name 'lnt*' | grep -q . || {
    echo "  into a folder of $(windows_path "$folder" | wc -m) characters:" \
      "$(find "$folder" -type f | wc -l) files" >&2
    return 1
  }
}
check "render all into a folder past MAX_PATH" render_all_past_max_path

# A write that fails half-way (a file size limit, with its signal ignored so that the write
# itself fails) leaves the file that was there intact and no temporary file beside it.
failed_write_leaves_nothing() {
  local folder=$work/limited
  mkdir -p "$folder"
  printf 'before' >"$folder/x.wav"
  (
    trap '' XFSZ
    ulimit -f 10
    win render lunt code:1 -o "$(windows_path "$folder/x.wav")"
  ) 2>"$work/err"
  local status=$?
  [[ $status == 1 && $(cat "$folder/x.wav") == before && $(ls "$folder") == x.wav ]] &&
    grep -q 'write failed' "$work/err" || {
    echo "  exit $status, $(ls "$folder" | tr '\n' ' '): $(cat "$work/err")" >&2
    return 1
  }
}
check "a failed write leaves the old file and no temporary file" failed_write_leaves_nothing

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C) in the middle of render all: 130, every
# file there whole, no temporary file left.
interrupted_render() {
  local folder=$work/interrupted
  rm -rf "$folder"
  "$here/wine.sh" "$exe" render all -d "$(windows_path "$folder")" &  # not win: $! is Wine's
  local pid=$! deadline=$((SECONDS + 30))
  until (($(find "$folder" -name '*.wav' 2>/dev/null | wc -l) >= 20)) || ((SECONDS > deadline)); do
    sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid"
  local status=$? file left
  left=$(find "$folder" -type f ! -name '*.wav' | wc -l)
  [[ $status == 130 && $left == 0 ]] || { echo "  exit $status, $left other files" >&2; return 1; }
  while IFS= read -r file; do
    cmp -s "$file" "$work/linux/${file#"$folder"/}" || { echo "  $file is not whole" >&2; return 1; }
  done < <(find "$folder" -name '*.wav')
}
check "render all stopped by Ctrl-C: 130, whole files, nothing else" interrupted_render

# The names Windows keeps for devices, in any case and with any extension, in any part of the
# path, are refused as bad input; NUL alone is the null device.
device_names_refused() {
  local folder=$work/devices status=0 name
  mkdir -p "$folder"
  for name in aux AUX aux.wav Com1 'lpt2.raw' 'con\x.wav' 'CONOUT$' 'nul.wav' 'COM¹.wav'; do
    (cd "$folder" && win render lunt code:1 -o "$name") 2>"$work/err"
    local code=$?
    [[ $code == 2 && $(wc -l <"$work/err") == 1 ]] && grep -q 'is the name of a device' "$work/err" ||
      { echo "  -o $name: exit $code: $(cat "$work/err")" >&2; status=1; }
  done
  (cd "$folder" && win render all -d 'out\prn') 2>"$work/err"
  [[ $? == 2 ]] || { echo "  render all -d out\prn: $(cat "$work/err")" >&2; status=1; }
  [[ -z $(ls "$folder") ]] || { echo "  left: $(ls "$folder")" >&2; status=1; }
  win render lunt code:1 -o NUL || status=1
  return $status
}
check "device names refused as bad input, NUL written" device_names_refused

# Standard output's failures named as the system names them (Wine's words), not "Invalid
# argument": a full disk, a pipe closed by its reader.
standard_output_failures() {
  win render lunt code:1 --raw >/dev/full 2>"$work/err"
  [[ $? == 1 && $(cat "$work/err") == "lunt-tones: cannot write to standard output: Disk full" ]] ||
    { echo "  /dev/full: $(cat "$work/err")" >&2; return 1; }
  win render dtiv circular:11 --raw 2>"$work/err" | head -c 10 >/dev/null
  [[ ${PIPESTATUS[0]} == 1 ]] && grep -q 'cannot write to standard output: Pipe' "$work/err" ||
    { echo "  closed pipe: $(cat "$work/err")" >&2; return 1; }
}
check "a full disk and a closed pipe on standard output" standard_output_failures

# --help describes this build: the commands it lists are the ones it takes, and nothing in it
# or in any command's help speaks of what only Linux has.
help_of_this_build() {
  local status=0 command listed taken help
  help=$(win --help) || return 1
  for command in list render play devices decode check; do
    listed=no
    grep -q "^  $command  " <<<"$help" && listed=yes
    win "$command" --help >"$work/help.txt" 2>/dev/null
    grep -q "^Usage: lunt-tones $command " "$work/help.txt" && taken=yes || taken=no
    [[ $listed == "$taken" ]] || { echo "  $command: listed $listed, taken $taken" >&2; status=1; }
    [[ $taken == no ]] || help+=$(cat "$work/help.txt")
  done
  if grep -n -i 'ALSA\|SIGINT\|SIGTERM\|/dev/' <<<"$help" >&2; then status=1; fi
  return $status
}
check "the help describes the Windows build" help_of_this_build

# The console's output code page, as the command found it, for what runs after it: in a console
# of its own (a terminal made by script), set to 850 first, the probe run after it reads it.
code_page_restored() {
  local command status=0
  cp "$exe" "$code_page_probe" "$work/"
  for command in "list >NUL" "render lunt code:1 -o aux" "render lunt code:99"; do
    rm -f "$work/code_page.txt"
    (cd "$work" && script -qec "$here/wine.sh cmd /c 'chcp 850 >NUL & $(basename "$exe") $command \
      & $(basename "$code_page_probe") >code_page.txt'" /dev/null >/dev/null 2>&1)
    [[ $(tr -d '\r' <"$work/code_page.txt" 2>/dev/null) == 850 ]] || {
      echo "  after $command: code page $(cat "$work/code_page.txt" 2>/dev/null)" >&2
      status=1
    }
  done
  return $status
}
check "the console's code page as it was, after success and failure" code_page_restored

# on_console COMMAND...: runs lunt-tones.exe with a console as standard output and error (Wine
# makes one of a terminal) and prints what the console showed, then "status=N"; the console's
# cursor movements taken out, and with them the spaces they stand for.
on_console() {
  local words
  printf -v words '%q ' "$here/wine.sh" "$exe" "$@"
  script -qec "$words; echo status=\$?" /dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r\n \000'
}
# A WAV is binary: written neither to the console (as standard output or by -o \\.\CONOUT$,
# which names the console's output literally) nor a byte of it shown there. NUL, a character
# device but no console, takes it as a file does, and raw samples, asked for, go to the console
# too. --help says to use -o, since PowerShell 5.1's > re-encodes a program's output.
wav_not_to_the_console() {
  local status=0 shown refusal console='\\.\CONOUT$'
  refusal=$(tr -d ' ' <<<"lunt-tones: will not write a WAV file to the console")
  shown=$(on_console render lunt code:1)
  [[ $shown == "$refusal:give-oFILE(PowerShell5.1's>wouldchangeitsbytes)status=2" ]] ||
    { echo "  to the console: $shown" >&2; status=1; }
  shown=$(on_console render lunt code:1 -o "$console")
  [[ $shown == "$refusal'$console':"*"status=2" ]] || { echo "  -o $console: $shown" >&2; status=1; }
  shown=$(on_console render lunt code:1 --raw)
  [[ $shown == *status=0 && $shown != *lunt-tones:* ]] ||
    { echo "  raw samples: $(head -c 200 <<<"$shown")" >&2; status=1; }
  win render lunt code:1 >/dev/null 2>"$work/err" && win render lunt code:1 -o NUL 2>>"$work/err" ||
    { echo "  to NUL: $(cat "$work/err")" >&2; status=1; }
  win --help | grep -q "write it with -o FILE. PowerShell 5.1's > re-encodes" ||
    { echo "  --help does not say to use -o" >&2; status=1; }
  return $status
}
check "a WAV is refused on the console, written to NUL; --help says to use -o" wav_not_to_the_console

# A failure's line on the console as the Linux build writes it, Cyrillic included: the console
# takes it whole, not byte by byte (a UTF-8 character cut in two shows as two marks of error).
failure_line_whole_on_the_console() {
  local expected shown
  expected=$("$linux" render lunt Ключ 2>&1 >/dev/null | tr -d ' \n')
  shown=$(on_console render lunt Ключ)
  [[ $shown == "${expected}status=2" ]] || { echo "  shown: $shown" >&2; return 1; }
}
check "a failure's line, Cyrillic included, reads whole on the console" \
  failure_line_whole_on_the_console

# Playback: Wine's waveOut reaches the private server as 16-bit mono at 8000 Hz, unresampled.
new_server_folder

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

# A server asked for a long latency holds a new stream back until it has that much of it, while
# the device's play position runs on by the clock: the first play after the server starts, a
# signal shorter than what the server holds back, is heard whole all the same.
short_signal_held_back_by_the_server() {
  "$audio_server" start "$server" || return 1
  local status=0
  XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=400 win play sip2 key:1 || status=1
  sleep 1
  in_capture 0 alone sip2 key:1 || status=1
  "$audio_server" stop "$server"
  return $status
}
check "a short signal heard whole from a server that holds a stream back" \
  short_signal_held_back_by_the_server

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

# A device by its whole name, past the 31 characters a waveOut device record holds: the server's
# sink as Wine names it, by its description ("Unix FIFO sink /tmp/lunt-wine-XXXXXX/fifo", 40
# characters), as the server tells it.
device_by_full_name() {
  "$audio_server" start "$server" || return 1
  local status=0 name
  name=$(on_server pactl list sinks | sed -n 's/^\tDescription: //p' | head -1)
  ((${#name} > 31)) && on_server win devices | cut -f1 | grep -qxF "$name" &&
    on_server win play lunt code:4 --device "$name" || {
    echo "  $name (${#name} characters): $(on_server win devices | cut -f1 | tr '\n' '|')" >&2
    status=1
  }
  sleep 1
  in_capture 0 alone lunt code:4 || status=1
  "$audio_server" stop "$server"
  return $status
}
check "a device by its full name of 40 characters" device_by_full_name

# Pauses the server a while after the capture holds sound past byte FROM (on a loaded machine
# Wine may take seconds to start the program and open the device), and notes when in
# $work/paused_at.
pause_server_once_heard() {
  local from=$1 after=$2 deadline=$((SECONDS + 30))
  until [[ -n $(tail -c +$((from + 1)) "$server/captured.raw" | tr -d '\0' | head -c 1) ]] ||
    ((SECONDS > deadline)); do
    sleep 0.05
  done
  sleep "$after" && kill -STOP "$(cat "$server/pulseaudio.pid")" && echo "$EPOCHREALTIME" >"$work/paused_at"
}

# A paused server (SIGSTOP) under a play: the command fails with one line within the bounds the
# Linux build keeps (3 s of the pause mid-play, 3.5 s when paused before), and once the server
# runs again the next play is whole.
paused_server_bounded() {
  "$audio_server" start "$server" || return 1
  local status=0
  rm -f "$work/paused_at"
  pause_server_once_heard "$(captured_bytes)" 0.5 &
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
