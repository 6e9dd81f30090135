#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lunt.exe under Wine on a private X server, as a user sees and clicks it: the window's pixels
# outside its texts equal to the Linux window's golden images in every mode, a click on a code
# button captured bit-exact at a private audio server while the button shows pressed as on
# Linux, one signal for a double click, hints on hover, a failed signal reported in the window,
# a close during a signal ending the program once the signal has played whole, and the border
# icons of a fixed dialog.
#   window_test.sh LUNT_EXE LINUX_LUNT_TONES AUDIO_SERVER_SCRIPT GOLDEN_DIR WORK_DIR
set -uo pipefail
exe=$1 linux=$2 audio_server=$3 golden=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=test_lib.sh
source "$here/test_lib.sh"
# shellcheck source=../support/x_server.sh
source "$here/../support/x_server.sh"

rm -rf "$work"
mkdir -p "$work"
# The server's socket path must fit a Unix socket address wherever the build tree is.
server=$(mktemp -d "${TMPDIR:-/tmp}/lunt-wine-XXXXXX")
xvfb_pid= lunt_pid=
cleanup() {
  [[ -n $lunt_pid ]] && kill "$lunt_pid" 2>/dev/null
  "$audio_server" stop "$server"
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$server"
}
trap cleanup EXIT

# A private X server on a free display.
# Room for the window at 200 % where the layout places it (392,311): 1662 x 1030 with its frame.
start_x_server "$work" 1920x1200x24 || exit 1
# The prefix's Wine server, still running after the tests before (it lingers a few seconds), would
# keep the desktop they started without a display: lunt.exe starts with a server of its own.
"$here/wine.sh" --server -w

# start_window RUNTIME_DIR: lunt.exe with the sound server of that folder (none there: none at
# all); sets lunt_pid and window once its window shows.
start_window() {
  XDG_RUNTIME_DIR=$1 HOME=$1 PULSE_SERVER=unix:$1/pulse/native PULSE_LATENCY_MSEC=200 \
    "$here/wine.sh" "$exe" >"$work/lunt.out" 2>"$work/lunt.err" &
  lunt_pid=$!
  window=
  for _ in $(seq 300); do
    window=$(x_tool xdotool search --onlyvisible --name '^ЛУНТ$' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    kill -0 "$lunt_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "the window did not show: $(cat "$work/lunt.err")" >&2; return 1; }
  sleep 1  # painted
}

# close_window SECONDS: closes the window as its close button does (Alt+F4); the program must
# end with status 0 within SECONDS. Sets closed_after to the seconds it took.
close_window() {
  local started=$EPOCHREALTIME code=
  # xdotool warns that Xvfb without a window manager reports no focus; the key still arrives.
  xdotool key --window "$window" alt+F4 2>/dev/null
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$lunt_pid" 2>/dev/null; then
      wait "$lunt_pid"
      code=$?
      break
    fi
    sleep 0.1
  done
  [[ $code == 0 ]] || { echo "  the program did not end with 0 (${code:-still running})" >&2; return 1; }
  lunt_pid=
  closed_after=$(echo "$EPOCHREALTIME - $started" | bc)
}

# The command line, answered without a window.
command_line() {
  local version
  version=$("$here/wine.sh" "$exe" --version) && [[ $version == "lunt "[0-9]* ]] &&
    "$here/wine.sh" "$exe" --help | grep -q -- '--device' || return 1
  "$here/wine.sh" "$exe" --loud 2>"$work/err"
  [[ $? == 2 && $(cat "$work/err") == "lunt: unknown option '--loud' (see lunt --help)" ]] || {
    echo "  bad argument: $(cat "$work/err")" >&2
    return 1
  }
  "$here/wine.sh" "$exe" --device= 2>"$work/err"
  [[ $? == 2 && $(cat "$work/err") == "lunt: the device name is empty (see lunt --help)" ]] || {
    echo "  empty device name: $(cat "$work/err")" >&2
    return 1
  }
}
check "--version, --help, a bad argument and an empty device name" command_line

"$audio_server" start "$server" || exit 1
start_window "$server" || exit 1

# Positions in the window's client area, which is the X window under Wine without a window
# manager: the centres of the controls the tests click.
declare -A at=([lunt]="79 17" [sip1]="236 17" [sip2]="393 17" [dtiv]="550 17"
  [code1]="85 58" [otb]="534 321" [transmit]="63 321")
click() { # click CONTROL [COUNT]
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" ${at[$1]} click --repeat "${2:-1}" --delay 100 1
}
pointer_away() { xdotool mousemove 1 1; sleep 0.3; }
shot() { xwd -id "$window" -silent >"$work/$1.xwd"; }
same_pixels() { # same_pixels SHOT GOLDEN [X,Y]: outside the golden image's text boxes
  python3 "$here/window_pixels.py" "$work/$1.xwd" "$golden/$2.png" "$golden/text-boxes.txt" "$2" \
    ${3:+"$3"} "$work/$1-differs.png"
}
opens_as_on_linux() {
  pointer_away
  local size
  size=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [[ $size == 631x347 ]] || { echo "  client area $size" >&2; return 1; }
  shot opening && same_pixels opening window-mode4
}
check "the window opens in mode 4 with the Linux window's pixels" opens_as_on_linux

# The window's style is the fixed dialog's (a caption with the system menu: no minimise or
# maximise box, no sizing frame); Wine tells it to the X server in the window's Motif hints.
border_icons() {
  local hints
  hints=$(x_tool xprop -id "$window" _MOTIF_WM_HINTS)
  [[ $hints == "$fixed_dialog_motif_hints" ]] || { echo "  $hints" >&2; return 1; }
}
check "the border icons of a fixed dialog" border_icons

# Each release toggles a button's light, and the golden windows have every light off: a double
# click switches the mode with its first press and turns the light off again with its second.
modes_as_on_linux() {
  local status=0 mode
  for mode in sip1:window-mode3 sip2:window-mode2 dtiv:window-mode1 lunt:window-mode4; do
    click "${mode%%:*}" 2
    pointer_away
    shot "${mode#*:}" && same_pixels "${mode#*:}" "${mode#*:}" || status=1
  done
  return $status
}
check "every mode shows the Linux window's pixels" modes_as_on_linux

code_button_plays() {
  sleep 1
  local before status=0
  before=$(captured_bytes)
  click code1
  sleep 0.5  # 1.5 s of signal: the button is down meanwhile
  xdotool mousemove 1 1
  shot playing
  same_pixels playing button-code-pressed-unlit 40,41 || status=1
  sleep 2.5
  shot played
  same_pixels played button-code-up-lit 40,41 || status=1
  in_capture "$before" alone lunt code:1 || status=1
  return $status
}
check "a code button plays its signal bit-exact and looks as on Linux meanwhile" code_button_plays

double_click_sends_once() {
  local before
  before=$(captured_bytes)
  click otb 2
  sleep 3
  in_capture "$before" alone lunt key:7
}
check "a double click sends the signal once" double_click_sends_once

# A hint is a tooltip window of the program's own, over the window and sized to its text.
tooltip_width() {
  local id
  for id in $(xdotool search --onlyvisible --class lunt.exe 2>/dev/null); do
    [[ $id == "$window" ]] && continue
    xwininfo -id "$id" | awk '/Width:/{print $2}'
    return
  done
}
tooltip_over() { # tooltip_over CONTROL: the width of the tooltip shown over it, if any
  pointer_away
  xdotool mousemove --window "$window" ${at[$1]}
  sleep 2
  tooltip_width
}
# The hints' texts are seen by their tooltips' widths: "Передача" reads 3100 in mode 4 and
# 2295/2227 in mode 2.
hints_show() {
  local code mode transmit4 transmit2
  code=$(tooltip_over code1)
  mode=$(tooltip_over lunt)
  transmit4=$(tooltip_over transmit)
  click sip2 2
  transmit2=$(tooltip_over transmit)
  click lunt 2
  pointer_away
  echo "  tooltip over a code button: ${code:-none} px; over a mode button: ${mode:-none};" \
    "over Передача: ${transmit4:-none} px in mode 4, ${transmit2:-none} px in mode 2" >&2
  [[ -n $code && $code -gt 20 && -z $mode && -n $transmit4 && -n $transmit2 ]] &&
    ((transmit2 > transmit4 + 10))
}
check "buttons show their hints, which follow the mode; a mode button has none" hints_show

# A close during a signal: the signal is heard to its end, then the program ends with status 0.
closes_after_the_signal() {
  local before
  before=$(captured_bytes)
  click transmit  # 5 s of 3100 Hz
  sleep 1
  close_window 15 || return 1
  echo "  ended $closed_after s after the close" >&2
  (($(echo "$closed_after > 3.5" | bc))) && sleep 1 && in_capture "$before" alone lunt key:1
}
check "a close during a signal ends the program once the signal has played whole" \
  closes_after_the_signal

# A device remembered as earlier builds named it, by the first 31 characters of its name (all a
# waveOut device record holds), is taken as the one device of that record: the window keeps its
# full name from then on, and its device menu shows no entry of its own for the old name. The
# server's sink has a 40-character name under Wine. The menu is seen by its height: a menu with
# the extra entry is one entry taller than the menu of a window that remembers the full name.
registry() { "$here/wine.sh" reg "$@" >/dev/null 2>&1; }
remembered_device() {
  "$here/wine.sh" reg query 'HKCU\Software\lunt' /v device 2>/dev/null |
    sed -n 's/^ *device *REG_SZ *//p' | tr -d '\r'
}
device_menu_height() {  # the height of the device menu opened on the window's background
  xdotool mousemove --window "$window" 320 340 click 3
  local menu= id
  for _ in $(seq 30); do
    for id in $(xdotool search --onlyvisible --class lunt.exe 2>/dev/null); do
      [[ $id != "$window" ]] && menu=$id
    done
    [[ -n $menu ]] && break
    sleep 0.1
  done
  [[ -n $menu ]] && xwininfo -id "$menu" | awk '/Height:/{print $2}'
  xdotool key --window "$window" Escape 2>/dev/null
  sleep 0.3
}
shortened_device_renewed() {
  local name short full_menu short_menu saved status=0
  name=$(XDG_RUNTIME_DIR=$server HOME=$server pactl list sinks | sed -n 's/^\tDescription: //p' | head -1)
  short=${name:0:31}
  ((${#name} > 31)) || { echo "  the sink's name is short: $name" >&2; return 1; }
  registry add 'HKCU\Software\lunt' /v device /d "$name" /f
  start_window "$server" || return 1
  full_menu=$(device_menu_height)
  close_window 5 || return 1
  registry add 'HKCU\Software\lunt' /v device /d "$short" /f
  start_window "$server" || return 1
  short_menu=$(device_menu_height)
  close_window 5 || status=1
  saved=$(remembered_device)
  registry delete 'HKCU\Software\lunt' /v device /f
  echo "  remembered '$short', kept '$saved'; menu ${short_menu:-not seen} px high against" \
    "${full_menu:-not seen} px for the full name" >&2
  [[ $saved == "$name" && -n $full_menu && $short_menu == "$full_menu" ]] && return $status
  return 1
}
check "a device remembered by its first 31 characters becomes its full name" \
  shortened_device_renewed

# Without a sound server: the click is reported in the band over the bottom keys (maroon, with
# its text) and on stderr, and the window closes at once.
failure_reported() {
  local nowhere=$work/no-server
  mkdir -p "$nowhere"
  start_window "$nowhere" || return 1
  click code1
  pointer_away
  local shown=
  for _ in $(seq 50); do
    grep -q 'Сигнал не воспроизведён: устройство «default»' "$work/lunt.err" && shown=1 && break
    sleep 0.1
  done
  shot failed
  python3 - "$here" "$work/failed.xwd" <<'PY' || return 1
import sys
sys.path.insert(0, sys.argv[1])
from window_pixels import read_xwd
_, _, shot = read_xwd(sys.argv[2])
pixels = [shot[y][x] for y in range(291, 305) for x in range(3, 627)]
maroon = sum(p == (128, 0, 0) for p in pixels)
if maroon < 0.7 * len(pixels):
    sys.exit("the band is not shown: %d of %d pixels maroon" % (maroon, len(pixels)))
PY
  [[ -n $shown ]] || { echo "  stderr: $(cat "$work/lunt.err")" >&2; return 1; }
  close_window 5
}
check "a signal without a sound server is reported in the window and on stderr" failure_reported

# The window at a screen scale of 200 % and 150 % (the prefix's DPI, which Wine gives the
# program's monitor): its client area that much larger, and its pixels those of the Linux
# window at that scale (window_at_scale.py). Wine shows a window of a program that is not
# DPI-aware at its 100 % size, unstretched, so it is the size that would show that fault here;
# the script shows that a stretched window fails the comparison too. A move to a monitor of
# another scale needs a real Windows: Wine gives every monitor the one DPI.
set_dpi() {
  registry add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
  # The DPI is read when the prefix's session starts.
  "$here/wine.sh" --server -w
}
at_screen_scale() {
  local status=0 dpi
  for dpi in 192 144; do
    set_dpi "$dpi"
    start_window "$server" || { status=1; continue; }
    pointer_away
    shot "scale-$dpi" &&
      python3 "$here/window_at_scale.py" "$work/scale-$dpi.xwd" "$golden/window-mode4.png" \
        "$golden/text-boxes.txt" window-mode4 "$dpi" >&2 || status=1
    close_window 5 || status=1
  done
  set_dpi 96
  return $status
}
check "at 200 % and 150 % the window is drawn at the scale as on Linux" at_screen_scale

checks_done
