#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lunt-tones.exe decode under Wine against the Linux lunt-tones' decode of the same files, which
# the Linux lunt-tones renders: keys of every mode, files of several calls (mono, stereo, 48 kHz
# float), as text and --json, with --mode, by a Windows path, from standard input redirected and
# piped, and --raw; a file that is not WAV is bad input in one line. decode --device listening
# on a waveIn device of a private audio server while the Linux lunt-tones' renders play into it:
# the Linux decode's calls, each line written as its call ends, --mode, Ctrl-C, a device by its
# name, and a device that is not there, stops answering or goes, each in one line within a bound.
#   decode_test.sh LUNT_TONES_EXE LINUX_LUNT_TONES AUDIO_SERVER_SCRIPT WORK_DIR
set -uo pipefail
exe=$1 linux=$2 audio_server=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=test_lib.sh
source "$here/test_lib.sh"
new_work_folder

# Keys of every mode: code and function keys, the DTIV grid and a circular call.
keys=(lunt code:1 lunt key:3 sip1 code:17 sip1 key:8 sip2 code:28 sip2 key:1 dtiv grid:3-10
  dtiv circular:7)
# Every key alone, and all of them in one file with 0.4 s of silence between calls.
render_keys() {
  local i=0
  while ((i < ${#keys[@]})); do
    "$linux" render "${keys[i]}" "${keys[i + 1]}" -o "$work/key$((i / 2)).wav" || return 1
    "$linux" render "${keys[i]}" "${keys[i + 1]}" --raw >>"$work/calls.raw" || return 1
    head -c 6400 /dev/zero >>"$work/calls.raw"
    i=$((i + 2))
  done
}
render_keys || { echo "FAIL: the Linux lunt-tones did not render the keys" >&2; exit 1; }

# The same calls as WAV files of other layouts: mono 16-bit at 8000 Hz, the same in both
# channels of a stereo file, and 32-bit float at 48 kHz (each sample held six times).
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
pcm = open(work + '/calls.raw', 'rb').read()
samples = struct.unpack('<%dh' % (len(pcm) // 2), pcm)
def wav(name, fmt_tag, channels, rate, bits, data):
    block = channels * bits // 8
    fmt = struct.pack('<HHIIHH', fmt_tag, channels, rate, rate * block, block, bits)
    with open(work + '/' + name, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
        f.write(b'data' + struct.pack('<I', len(data)) + data)
wav('calls.wav', 1, 1, 8000, 16, pcm)
wav('calls-stereo.wav', 1, 2, 8000, 16, struct.pack('<%dh' % (2 * len(samples)),
                                                     *[s for s in samples for _ in (0, 1)]))
wav('calls-48k-float.wav', 3, 1, 48000, 32, struct.pack('<%df' % (6 * len(samples)),
                                                          *[s / 32768 for s in samples for _ in range(6)]))
PY

# same_calls OPTIONS... FILE: the same lines and exit status as the Linux decode of FILE, given
# to lunt-tones.exe by its Windows path.
same_calls() {
  local file=${*: -1} options=("${@:1:$#-1}")
  win decode "${options[@]}" "$(windows_path "$file")" >"$work/win.out" 2>"$work/win.err"
  local ws=$?
  "$linux" decode "${options[@]}" "$file" >"$work/linux.out" 2>"$work/linux.err"
  local ls=$?
  compared "decode ${options[*]} $(basename "$file")" "$ws" "$ls"
}
# compared WHAT WIN_STATUS LINUX_STATUS: both exited 0 with the same calls, at least one.
compared() {
  [[ $2 == 0 && $3 == 0 && -s $work/linux.out ]] && cmp -s "$work/win.out" "$work/linux.out" || {
    echo "  $1: exit $2 against $3; $(diff "$work/win.out" "$work/linux.out" | head -n 6)" \
      "$(cat "$work/win.err")" >&2
    return 1
  }
}

each_key_alone() {
  local i
  for i in $(seq 0 $((${#keys[@]} / 2 - 1))); do
    same_calls "$work/key$i.wav" || return 1
    grep -q "${keys[2 * i + 1]}" "$work/linux.out" || return 1
  done
}
check "each key alone, named as on Linux" each_key_alone

several_calls() {
  same_calls "$work/calls.wav" && [[ $(wc -l <"$work/win.out") == $((${#keys[@]} / 2)) ]]
}
check "a file of several calls" several_calls
check "a file of several calls, --json" same_calls --json "$work/calls.wav"
check "a file of several calls, --mode sip1" same_calls --mode sip1 "$work/calls.wav"
check "a file of several calls, --mode ДТИВ --json" same_calls --mode ДТИВ --json "$work/calls.wav"
check "a stereo file" same_calls "$work/calls-stereo.wav"
check "a 48 kHz float file" same_calls --json "$work/calls-48k-float.wav"
check "raw samples" same_calls --raw "$work/calls.raw"

# Standard input as a user gives it: redirected from a file, and piped from another program.
from_standard_input() {
  win decode "$@" - <"$work/calls.wav" >"$work/win.out" 2>"$work/win.err"
  local redirected=$?
  "$linux" decode "$@" "$work/calls.wav" >"$work/linux.out"
  compared "decode $* - <calls.wav" "$redirected" $? || return 1
  cat "$work/calls.wav" | win decode "$@" - >"$work/win.out" 2>"$work/win.err"
  compared "cat calls.wav | decode $* -" "$?" 0
}
check "standard input, redirected and piped" from_standard_input
check "standard input, --json" from_standard_input --json
piped_raw() {
  cat "$work/calls.raw" | win decode --raw --rate 8000 >"$work/win.out" 2>"$work/win.err"
  local ws=$?
  "$linux" decode --raw --rate 8000 "$work/calls.raw" >"$work/linux.out"
  compared "cat calls.raw | decode --raw --rate 8000" "$ws" $?
}
check "raw samples piped, the input by default" piped_raw

# refused STATUS PATTERN ARGS...: exit STATUS with one line on stderr that matches PATTERN.
refused() {
  local status=$1 pattern=$2
  shift 2
  win "$@" >"$work/win.out" 2>"$work/win.err"
  local code=$?
  [[ $code == "$status" && $(wc -l <"$work/win.err") == 1 && ! -s $work/win.out ]] &&
    grep -q -- "$pattern" "$work/win.err" || {
    echo "  $*: exit $code, stderr: $(cat "$work/win.err")" >&2
    return 1
  }
}
printf 'key,seconds\ncode:1,1.5\n' >"$work/calls.csv"
check "a file that is not WAV" refused 2 "is not a WAV file" decode "$(windows_path "$work/calls.csv")"
head -c 44 "$work/calls.wav" | sed 's/RIFF/RIFX/' >"$work/big-endian.wav"
check "a big-endian RIFX file" refused 2 "is not a WAV file" decode "$(windows_path "$work/big-endian.wav")"
check "a missing file" refused 2 "cannot read" decode "$(windows_path "$work/no such.wav")"
check "a folder" refused 2 "it is a folder" decode "$(windows_path "$work")"
check "--device with a file, as on Linux" refused 2 "either a FILE or --device" decode \
  "$(windows_path "$work/calls.wav")" --device

help_tells_decode() {
  win --help >"$work/help" && grep -q '^  decode ' "$work/help" &&
    win decode --help >"$work/decode-help" && grep -q 'WAV file' "$work/decode-help" &&
    grep -q 'waveIn input device' "$work/decode-help" && ! grep -q 'ALSA' "$work/decode-help" &&
    win devices --help | grep -q -- '--capture.*waveIn input devices'
}
check "the help describes decode as this build has it" help_tells_decode

# decode --device. The private server's sink "calls" is the default output and its monitor the
# default input, both 16-bit mono at 8000 Hz: what is played there, Wine's waveIn hears.
new_server_folder
start_calls_server() {
  "$audio_server" start "$server" || { cat "$server/pulseaudio.log" >&2 2>/dev/null; return 1; }
  on_calls pactl load-module module-null-sink sink_name=calls rate=8000 channels=1 \
    sink_properties=device.description=Calls >/dev/null &&
    on_calls pactl set-default-sink calls && on_calls pactl set-default-source calls.monitor
}
# until_within SECONDS COMMAND...: waits until the command succeeds, for a bound that holds on a
# loaded machine.
until_within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
# At the server's own latency: with PULSE_LATENCY_MSEC=200, as the play tests give it, Wine's
# waveIn delivers nothing.
on_calls() { XDG_RUNTIME_DIR=$server HOME=$server "$@"; }
# plays MODE KEY: the Linux lunt-tones' render of the key played into "calls" by the server's
# own client, which returns once the server has played it all.
plays() {
  "$linux" render "$1" "$2" --raw |
    on_calls pacat --raw --format=s16le --rate=8000 --channels=1 --device=calls
}
capture_open() { on_calls pactl list short source-outputs | grep -q .; }
lines_in() { [[ -f $1 && $(wc -l <"$1") -ge $2 ]]; }
# How long a call's line may take after the call has played, on a loaded machine.
line_bound=15
# listen OUTPUT OPTIONS...: lunt-tones.exe decode --device OPTIONS in the background, writing
# OUTPUT (stderr to OUTPUT.err), once the server has its capture stream; its process in $listener.
listen() {
  local output=$1
  shift
  # Not through a function: $! is then Wine's own process, which Ctrl-C reaches.
  XDG_RUNTIME_DIR=$server HOME=$server "$here/wine.sh" "$exe" decode --device "$@" \
    >"$output" 2>"$output.err" &
  listener=$!
  until_within 30 capture_open || { echo "  no capture stream: $(cat "$output.err")" >&2; return 1; }
}
# interrupted: Ctrl-C to the listener ends it with 130.
interrupted() {
  kill -INT "$listener"
  wait "$listener"
  local code=$?
  [[ $code == 130 ]] || { echo "  Ctrl-C: exit $code: $(cat "$work/live.out.err")" >&2; return 1; }
}

# Keys of every mode played one by one: the line of each is there before the next is sent, and
# the calls are those the Linux decode finds in the same signals (the times are the capture's
# own); Ctrl-C ends the listening with 130.
live_keys=(lunt code:1 sip1 code:17 dtiv grid:3-10 sip2 key:1 lunt key:3)
live_calls() {
  local i status=0
  rm -f "$work/live.raw"
  for ((i = 0; i < ${#live_keys[@]}; i += 2)); do
    "$linux" render "${live_keys[i]}" "${live_keys[i + 1]}" --raw >>"$work/live.raw"
    head -c 8000 /dev/zero >>"$work/live.raw"
  done
  "$linux" decode --raw "$work/live.raw" | cut -f2- >"$work/live.expected"
  [[ $(wc -l <"$work/live.expected") == $((${#live_keys[@]} / 2)) ]] || return 1
  listen "$work/live.out" || return 1
  for ((i = 0; i < ${#live_keys[@]}; i += 2)); do
    plays "${live_keys[i]}" "${live_keys[i + 1]}" || status=1
    until_within "$line_bound" lines_in "$work/live.out" $((i / 2 + 1)) || {
      echo "  no line for ${live_keys[*]:i:2} within $line_bound s of its end" >&2
      status=1
    }
  done
  interrupted || status=1
  cut -f2- "$work/live.out" | cmp -s - "$work/live.expected" || {
    echo "  calls: $(diff <(cut -f2- "$work/live.out") "$work/live.expected")" >&2
    status=1
  }
  return $status
}
# --mode: a key of another mode sent first is not named; the mode's key is, and alone.
live_mode() {
  local status=0 expected
  expected=$("$linux" render sip1 code:17 | "$linux" decode - | cut -f2-)
  listen "$work/live.out" --mode sip1 || return 1
  plays lunt code:1 && plays sip1 code:17 || status=1
  until_within "$line_bound" lines_in "$work/live.out" 1 || status=1
  interrupted || status=1
  [[ -n $expected && $(cut -f2- "$work/live.out") == "$expected" ]] ||
    { echo "  --mode sip1: $(cat "$work/live.out")" >&2; status=1; }
  return $status
}
# A device by its name as devices --capture lists it (the monitor of "Calls", as Wine names it),
# for --seconds: exit 0 with the call it heard. devices alone still lists the playback devices.
live_by_name() {
  local name status=0
  name=$(on_calls win devices --capture | cut -f1 | grep -x 'Monitor of Calls') ||
    { echo "  devices --capture: $(on_calls win devices --capture | cut -f1 | tr '\n' '|')" >&2; return 1; }
  on_calls win devices | cut -f1 | grep -qx "$name" && { echo "  devices lists $name" >&2; status=1; }
  on_calls win devices | head -1 | grep -q 'Default wave output' || status=1
  XDG_RUNTIME_DIR=$server HOME=$server "$here/wine.sh" "$exe" decode --device "$name" \
    --seconds 6 >"$work/named.out" 2>"$work/named.err" &
  local pid=$!
  until_within 30 capture_open || status=1
  plays lunt code:2 || status=1
  wait "$pid" || { echo "  --device $name: exit $?: $(cat "$work/named.err")" >&2; status=1; }
  [[ $(cut -f2-3 "$work/named.out") == $'lunt\tcode:2' ]] ||
    { echo "  --device $name: $(cat "$work/named.out")" >&2; status=1; }
  return $status
}
# A device that is not there; a server paused (SIGSTOP) and one killed while the capture runs:
# exit 1 with one line, within the bound the Linux build keeps (2.5 s of nothing delivered).
live_failures() {
  local status=0
  fails_within 30 "no such device" - on_calls win decode --device "no such device" || status=1
  grep -q "device not found" "$work/err" || status=1
  pause_server_after 2 &
  fails_within 5 "paused" "$work/paused_at" on_calls win_from_cmd decode --device || status=1
  kill -CONT "$(cat "$server/pulseaudio.pid")"
  (sleep 2 && kill "$(cat "$server/pulseaudio.pid")" && echo "$EPOCHREALTIME" >"$work/killed_at") &
  fails_within 5 "server gone" "$work/killed_at" on_calls win_from_cmd decode --device || status=1
  wait
  return $status
}
if start_calls_server; then
  check "decode --device: the Linux calls, each line as its call ends; Ctrl-C 130" live_calls
  check "decode --device --mode" live_mode
  check "decode --device by its name as devices --capture lists it, --seconds" live_by_name
  check "decode --device failures in one line within a bound" live_failures
else
  check "the audio server with the sink calls started, for decode --device" false
fi
"$audio_server" stop "$server"
no_server() {
  local dir=$work/no-server
  mkdir -p "$dir"
  XDG_RUNTIME_DIR=$dir HOME=$dir PULSE_SERVER=unix:$dir/none "$@"
}
check "decode --device without a sound server" no_server refused 1 "cannot open audio device" \
  decode --device

checks_done
