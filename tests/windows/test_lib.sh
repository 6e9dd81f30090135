#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the Windows tests share, sourced by them: running the program under Wine, counting
# checks, the private audio server, and finding the Linux lunt-tones' renders in what the server
# captured. Uses $here (this folder), $exe (the program under test), $linux (the Linux
# lunt-tones), $work (a scratch folder) and $server (the server's folder).

win() { "$here/wine.sh" "$exe" "$@"; }
# Wine maps the drive Z: to the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The program as a Windows program starts it, by cmd, which exits with its exit code. When a
# sound server stops answering, a command ends by TerminateProcess with its device thread given
# up on; Wine's loader process then often crashes itself (SIGSEGV, status 139: 44 of 50 runs at a
# load of 50) inside Wine's ntdll while it terminates the audio driver's threads, after the
# program's own exit code has been set. Windows programs, cmd included, see that code.
win_from_cmd() { "$here/wine.sh" cmd /c "$(windows_path "$exe")" "$@"; }

# An empty $work.
new_work_folder() {
  rm -rf "$work"
  mkdir -p "$work"
}

passed=0 failed=0
check() {  # check WHAT COMMAND...: the command succeeds
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what" >&2; failed=$((failed + 1)); fi
}
# Prints the counts; fails when a check failed.
checks_done() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}

# The private audio server for Wine's PulseAudio driver: a short folder in the temporary folder,
# as the server's socket path must fit a Unix socket address wherever the build tree is; the
# server is stopped and the folder removed however the script ends.
new_server_folder() {
  server=$(mktemp -d "${TMPDIR:-/tmp}/lunt-wine-XXXXXX")
  trap '"$audio_server" stop "$server" >/dev/null 2>&1; rm -rf "$server"' EXIT
}
on_server() { XDG_RUNTIME_DIR=$server HOME=$server PULSE_LATENCY_MSEC=200 "$@"; }
# Pauses the server after a while and notes when in $work/paused_at.
pause_server_after() {
  sleep "$1" && kill -STOP "$(cat "$server/pulseaudio.pid")" && echo "$EPOCHREALTIME" >"$work/paused_at"
}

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

captured_bytes() { stat -c %s "$server/captured.raw"; }

# in_capture FROM whole|alone MODE KEY [MODE KEY...]: after byte FROM of the capture, each key's
# signal (as the Linux lunt-tones renders it) whole and in order; "alone": silence elsewhere.
# The gaps between signals are the time between two opens of the device, not a count.
in_capture() {
  local from=$1 how=$2
  shift 2
  local files=()
  while (($#)); do
    "$linux" render "$1" "$2" --raw >"$work/signal-${#files[@]}.raw" || return 1
    files+=("$work/signal-${#files[@]}.raw")
    shift 2
  done
  python3 - "$server/captured.raw" "$from" "$how" "${files[@]}" <<'PY'
import sys
captured = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):]
rest, at = bytearray(), 0
for path in sys.argv[4:]:
    signal = open(path, 'rb').read()
    found = captured.find(signal, at)
    if found < 0 or found % 2:
        open(path + '.captured', 'wb').write(captured)
        sys.exit("%s is not in the capture whole, in order (%d bytes captured, kept beside it)" %
                 (path, len(captured)))
    rest += captured[at:found]
    at = found + len(signal)
rest += captured[at:]
if sys.argv[3] == 'alone' and any(rest):
    sys.exit("the capture holds sound outside the signals")
PY
}
