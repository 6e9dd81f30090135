#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lunt-tones.exe decode under Wine against the Linux lunt-tones' decode of the same files, which
# the Linux lunt-tones renders: keys of every mode, files of several calls (mono, stereo, 48 kHz
# float), as text and --json, with --mode, by a Windows path, from standard input redirected and
# piped, and --raw; a file that is not WAV and --device are bad input in one line.
#   decode_test.sh LUNT_TONES_EXE LINUX_LUNT_TONES WORK_DIR
set -uo pipefail
exe=$1 linux=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
win() { "$here/wine.sh" "$exe" "$@"; }
# Wine maps the drive Z: to the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# shellcheck source=test_lib.sh
source "$here/test_lib.sh"

rm -rf "$work"
mkdir -p "$work"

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
check "--device" refused 2 "not in the Windows build" decode --device
check "--device with a name" refused 2 "not in the Windows build" decode --device 0 --seconds 1
check "--device with a file, as on Linux" refused 2 "either a FILE or --device" decode \
  "$(windows_path "$work/calls.wav")" --device

help_tells_decode() {
  win --help >"$work/help" && grep -q '^  decode ' "$work/help" &&
    win decode --help >"$work/decode-help" && grep -q 'WAV file' "$work/decode-help" &&
    grep -q 'not in the Windows build' "$work/decode-help" && ! grep -q 'ALSA' "$work/decode-help"
}
check "the help describes decode as this build has it" help_tells_decode

checks_done
