#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window program under a real X server (Xvfb): closing the idle window ends it at once, a
# window destroyed from outside ends it too, both with exit status 0 (under the sanitizers: no
# leak of ours).   x11_window_test.sh LUNT X11_CLOSE_WINDOW
set -euo pipefail
lunt=$1
close_window=$2
# shellcheck source=../support/x_server.sh
source "$(dirname "$0")/../support/x_server.sh"
for tool in Xvfb xdotool xprop xdpyinfo; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_x_server "$work"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work HOME=$work XDG_CONFIG_HOME=$work/config
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); echo "$how" >>"$work/failed"; }
now() { date +%s.%N; }

# Starts the window; sets $pid and $window.
start() {
  "$lunt" "$@" 2>"$work/stderr" &
  pid=$!
  window=
  # A window takes a moment to show, seconds on a loaded machine.
  for _ in $(seq 600); do
    window=$(x_tool xdotool search --onlyvisible --name '^ЛУНТ$' 2>/dev/null | head -1) && [[ -n $window ]] && return 0
    sleep 0.05
  done
  fail "the window did not appear"; cat "$work/stderr" >&2; return 1
}
# Waits up to $1 seconds for the process to end; prints how long it took, sets $status.
ended_within() {
  local limit=$1 started
  started=$(now)
  for _ in $(seq $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true; status=killed; return 1
  fi
  status=0; wait "$pid" || status=$?
}

cases=0
for how in title title-in-c-locale missing-device close-button destroyed; do
  cases=$((cases + 1))
  if [[ $how == missing-device ]]; then
    # A click on a device that does not exist: the person is told at once, in the window (see
    # the window tests) and on stderr, and the window goes on.
    start --device lunt_no_such_device || continue
    eval "$(x_tool xdotool getwindowgeometry --shell "$window")"
    x_tool xdotool mousemove $((X + 57)) $((Y + 51)) click 1
    sleep 0.5
    grep -q 'устройство «lunt_no_such_device»: устройство не найдено' "$work/stderr" ||
      fail "missing-device: stderr says: $(cat "$work/stderr")"
    kill -0 "$pid" 2>/dev/null || fail "missing-device: the program ended"
    "$close_window" "$window"
    ended_within 10 || true
    continue
  fi
  if [[ $how == title-in-c-locale ]]; then LC_ALL=C start || continue; else start || continue; fi
  if [[ $how == title* ]]; then
    # Exactly the window's own title, in both the old and the UTF-8 property, whatever the
    # locale the program runs in.
    names=$(x_tool xprop -id "$window" WM_NAME _NET_WM_NAME)
    expected=$'WM_NAME(COMPOUND_TEXT) = "ЛУНТ"\n_NET_WM_NAME(UTF8_STRING) = "ЛУНТ"'
    [[ $names == "$expected" ]] || fail "title: $names"
    # The window carries the program's icon for the task bar and the window list.
    # The toolkit sets it as the window maps: a moment after it shows, on a loaded machine.
    icon=
    for _ in $(seq 100); do
      x_tool xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (16 x 16)' && { icon=yes; break; }
      sleep 0.05
    done
    [[ -n $icon ]] || fail "title: no 16 x 16 icon in _NET_WM_ICON"
    "$close_window" "$window"
    ended_within 10 || true
    continue
  fi
  started=$(now)
  if [[ $how == close-button ]]; then "$close_window" "$window"; else x_tool xdotool windowclose "$window"; fi
  # The window goes away first; the process may take a moment more for its exit checks.
  gone=
  for _ in $(seq 100); do
    x_tool xdotool search --onlyvisible --name '^ЛУНТ$' >/dev/null 2>&1 || { gone=$(now); break; }
    sleep 0.01
  done
  [[ -n $gone ]] || fail "$how: the window is still shown after 1 s"
  ended_within 10 || fail "$how: the process still ran 10 s later"
  [[ $status == 0 ]] || { fail "$how: exit status $status"; cat "$work/stderr" >&2; }
  [[ -n $gone ]] && printf '%s: window gone after %.3f s, exit status %s\n' "$how" \
    "$(echo "$gone - $started" | bc -l)" "$status"
done
# A display that cannot be reached, whichever way: one line of ours and exit status 1, never the
# toolkit's abort.
free_display=200
while [[ -e /tmp/.X11-unix/X$free_display || -e /tmp/.X$free_display-lock ]]; do
  free_display=$((free_display + 1))
done
for how in dead-x-display malformed-x-display dead-wayland-display; do
  cases=$((cases + 1))
  case $how in
  dead-x-display) env=(DISPLAY=:$free_display QT_QPA_PLATFORM=xcb) ;;
  malformed-x-display) env=(DISPLAY='not a display' QT_QPA_PLATFORM=xcb) ;;
  dead-wayland-display) env=(-u DISPLAY WAYLAND_DISPLAY=lunt-none QT_QPA_PLATFORM=wayland) ;;
  esac
  status=0
  env "${env[@]}" "$lunt" 2>"$work/stderr" || status=$?
  [[ $status == 1 ]] || fail "$how: exit status $status"
  lines=$(wc -l <"$work/stderr")
  [[ $lines == 1 ]] && grep -q '^lunt: cannot show the window: ' "$work/stderr" ||
    fail "$how: stderr: $(cat "$work/stderr")"
done
failed_cases=0
[[ -f $work/failed ]] && failed_cases=$(sort -u "$work/failed" | wc -l)
echo "$((cases - failed_cases)) passed, $failed_cases failed"
[[ $failures == 0 ]]
