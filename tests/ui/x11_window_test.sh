#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window program under a real X server (Xvfb): closing the idle window ends it at once, a
# window destroyed from outside ends it too, both with exit status 0 (under the sanitizers: no
# leak of ours).   x11_window_test.sh LUNT X11_CLOSE_WINDOW
set -euo pipefail
lunt=$1
close_window=$2
for tool in Xvfb xdotool xprop; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work HOME=$work XDG_CONFIG_HOME=$work/config
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); echo "$how" >>"$work/failed"; }
now() { date +%s.%N; }

# Starts the window; sets $pid and $window.
start() {
  "$lunt" "$@" 2>"$work/stderr" &
  pid=$!
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^ЛУНТ$' 2>/dev/null | head -1) && [[ -n $window ]] && return 0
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
for how in title missing-device close-button destroyed; do
  cases=$((cases + 1))
  if [[ $how == missing-device ]]; then
    # A click on a device that does not exist: the person is told at once, in the window (see
    # the window tests) and on stderr, and the window goes on.
    start --device lunt_no_such_device || continue
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 57)) $((Y + 51)) click 1
    sleep 0.5
    grep -q 'устройство «lunt_no_such_device»: устройство не найдено' "$work/stderr" ||
      fail "missing-device: stderr says: $(cat "$work/stderr")"
    kill -0 "$pid" 2>/dev/null || fail "missing-device: the program ended"
    "$close_window" "$window"
    ended_within 10 || true
    continue
  fi
  start || continue
  if [[ $how == title ]]; then
    # Exactly the window's own title, in both the old and the UTF-8 property.
    names=$(xprop -id "$window" WM_NAME _NET_WM_NAME)
    expected=$'WM_NAME(COMPOUND_TEXT) = "ЛУНТ"\n_NET_WM_NAME(UTF8_STRING) = "ЛУНТ"'
    [[ $names == "$expected" ]] || fail "title: $names"
    "$close_window" "$window"
    ended_within 10 || true
    continue
  fi
  started=$(now)
  if [[ $how == close-button ]]; then "$close_window" "$window"; else xdotool windowclose "$window"; fi
  # The window goes away first; the process may take a moment more for its exit checks.
  gone=
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^ЛУНТ$' >/dev/null 2>&1 || { gone=$(now); break; }
    sleep 0.01
  done
  [[ -n $gone ]] || fail "$how: the window is still shown after 1 s"
  ended_within 10 || fail "$how: the process still ran 10 s later"
  [[ $status == 0 ]] || { fail "$how: exit status $status"; cat "$work/stderr" >&2; }
  [[ -n $gone ]] && printf '%s: window gone after %.3f s, exit status %s\n' "$how" \
    "$(echo "$gone - $started" | bc -l)" "$status"
done
failed_cases=0
[[ -f $work/failed ]] && failed_cases=$(sort -u "$work/failed" | wc -l)
echo "$((cases - failed_cases)) passed, $failed_cases failed"
[[ $failures == 0 ]]
