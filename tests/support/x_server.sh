# SPDX-License-Identifier: MIT
# Sourced by the tests that need a real X server of their own.
#   start_x_server LOG_DIR [SCREEN]  starts Xvfb on a free display, waits until that display
#                                    answers, exports DISPLAY and sets xvfb_pid
#   x_tool COMMAND...                runs an X tool (xdotool, xprop) in a UTF-8 locale, so that
#                                    it matches and prints the window's Cyrillic title whatever
#                                    the caller's locale

# A loaded machine may take seconds to start Xvfb; one that has not answered in this long is not
# going to.
x_server_start_seconds=30

# -noreset: by default an X server resets when its last client leaves, and refuses connections
# meanwhile; between two cases of a test nothing is connected, and on a loaded machine the next
# program's connection fell into that moment ("could not connect to display").
start_x_server() {
  local log=$1/xvfb.log screen=${2:-1024x768x24} display= fd
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset >"$log" 2>&1 &
  xvfb_pid=$!
  if ! read -r -t "$x_server_start_seconds" -u "$fd" display || [[ ! $display =~ ^[0-9]+$ ]]; then
    exec {fd}<&-
    echo "Xvfb gave no display number within $x_server_start_seconds s: $(cat "$log")" >&2
    return 1
  fi
  exec {fd}<&-
  export DISPLAY=:$display
  local tries
  for ((tries = 0; tries < x_server_start_seconds * 10; tries++)); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the X server on $DISPLAY does not answer: $(cat "$log")" >&2
  return 1
}

x_tool() {
  LC_ALL=C.UTF-8 "$@"
}
