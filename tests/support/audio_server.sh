#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts or stops a private PulseAudio server whose only sink writes what it plays, in real
# time, into DIR/captured.raw (signed 16-bit, mono, 8000 Hz). While it runs, ALSA's "default"
# device of a client with XDG_RUNTIME_DIR=DIR plays into it.
# start-impaired also has a source, pipesource, that hears what the sink plays through a
# channel made by sox: white noise of the given volume (sox's synth) added and every frequency
# shifted by CENTS (sox's pitch: lengths stay as they are).
#   audio_server.sh start DIR | start-impaired DIR NOISE_VOLUME CENTS | stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?runtime folder}

stop() {
  for f in "$dir/pulseaudio.pid" "$dir/reader.pid" "$dir/channel.pid"; do
    if [[ -f $f ]]; then
      kill "$(cat "$f")" 2>/dev/null || true
      rm -f "$f"
    fi
  done
}

raw=(-t raw -r 8000 -e signed -b 16 -c 1)

case $cmd in
start | start-impaired)
  command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed" >&2; exit 1; }
  stop
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 700 "$dir"
  mkfifo "$dir/fifo"
  source_module=()
  if [[ $cmd == start ]]; then
    setsid cat "$dir/fifo" >"$dir/captured.raw" </dev/null 2>/dev/null &
    echo $! >"$dir/reader.pid"
  else
    command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }
    # The server makes the source's FIFO itself.
    source_module=(-L "module-pipe-source source_name=pipesource file=$dir/source.fifo format=s16le rate=8000 channels=1")
  fi
  export XDG_RUNTIME_DIR=$dir HOME=$dir
  setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-pipe-sink sink_name=pipesink file=$dir/fifo format=s16le rate=8000 channels=1 use_system_clock_for_timing=yes" \
    "${source_module[@]}" </dev/null >"$dir/pulseaudio.log" 2>&1 &
  echo $! >"$dir/pulseaudio.pid"
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      [[ $cmd == start ]] && exit 0
      noise=${3:?noise volume}
      cents=${4:?pitch shift in cents}
      # Small buffers: the channel adds a few milliseconds, not sox's default of half a second.
      setsid sox -q --buffer 256 -m -v 1 "${raw[@]}" "$dir/fifo" \
        -v 1 "${raw[@]}" "|sox -q -n ${raw[*]} - synth 86400 whitenoise vol $noise" \
        "${raw[@]}" "$dir/source.fifo" pitch "$cents" </dev/null 2>"$dir/channel.log" &
      echo $! >"$dir/channel.pid"
      exit 0
    fi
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
