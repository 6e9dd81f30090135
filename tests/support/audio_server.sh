#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts or stops a private PulseAudio server whose only sink writes what it plays, in real
# time, into DIR/captured.raw (signed 16-bit, mono, 8000 Hz). While it runs, ALSA's "default"
# device of a client with XDG_RUNTIME_DIR=DIR plays into it.
#   audio_server.sh start DIR | stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?runtime folder}

stop() {
  for f in "$dir/pulseaudio.pid" "$dir/reader.pid"; do
    if [[ -f $f ]]; then
      kill "$(cat "$f")" 2>/dev/null || true
      rm -f "$f"
    fi
  done
}

case $cmd in
start)
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed" >&2; exit 1; }
  stop
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 700 "$dir"
  mkfifo "$dir/fifo"
  setsid cat "$dir/fifo" >"$dir/captured.raw" </dev/null 2>/dev/null &
  echo $! >"$dir/reader.pid"
  export XDG_RUNTIME_DIR=$dir HOME=$dir
  setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-pipe-sink sink_name=pipesink file=$dir/fifo format=s16le rate=8000 channels=1 use_system_clock_for_timing=yes" \
    </dev/null >"$dir/pulseaudio.log" 2>&1 &
  echo $! >"$dir/pulseaudio.pid"
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then exit 0; fi
    sleep 0.1
  done
  echo "the audio server did not come up:" >&2
  cat "$dir/pulseaudio.log" >&2
  stop
  exit 1
  ;;
stop)
  stop
  rm -rf "$dir"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
