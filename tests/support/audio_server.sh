#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts or stops a private PulseAudio server whose only sink writes what it plays, in real
# time, into DIR/captured.raw (signed 16-bit, mono, 8000 Hz). While it runs, ALSA's "default"
# device of a client with XDG_RUNTIME_DIR=DIR plays into it.
# With "null-sink", the only sink is instead a null sink at 44 100 Hz stereo, as a bench PC's
# virtual output is, and DIR/captured.raw is what a recorder of its monitor (parec) receives:
# signed 16-bit, stereo, 44 100 Hz; "null-sink RATE CHANNELS" makes the sink one of that rate
# and channel count, its monitor recorded as before, and "null-sink RATE CHANNELS LATENCY_MS"
# records the monitor asking the server for that latency, as a recorder of short latency does
# (the server then runs the sink at that latency).
# With "impaired", the pipe sink's output goes instead through a channel made by sox, white
# noise of the given volume (sox's synth) added and every frequency shifted by CENTS (sox's
# pitch: lengths stay as they are), to a source, pipesource, that hears it.
#   audio_server.sh start DIR [null-sink [RATE CHANNELS [LATENCY_MS]] | impaired NOISE_VOLUME CENTS]
#   audio_server.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?runtime folder}
sink=${3:-pipe}
raw=(-t raw -r 8000 -e signed -b 16 -c 1)

stop() {
  for f in "$dir/pulseaudio.pid" "$dir/reader.pid" "$dir/channel.pid"; do
    if [[ -f $f ]]; then
      # sox takes SIGTERM as a request to finish its input, which a FIFO never does.
      signal=TERM
      [[ $f == */channel.pid ]] && signal=KILL
      kill -s "$signal" "$(cat "$f")" 2>/dev/null || true
      # A paused server acts on the signal only once it runs again.
      kill -s CONT "$(cat "$f")" 2>/dev/null || true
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
  export XDG_RUNTIME_DIR=$dir HOME=$dir
  source_module=()
  if [[ $sink == null-sink ]]; then
    null_rate=${4:-44100}
    null_channels=${5:-2}
    recorder_latency=()
    [[ -n ${6:-} ]] && recorder_latency=(--latency-msec="$6")
    sink_module="module-null-sink sink_name=nullsink rate=$null_rate channels=$null_channels"
  else
    mkfifo "$dir/fifo"
    if [[ $sink == impaired ]]; then
      command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }
      # The server makes the source's FIFO itself; the channel starts once it has.
      source_module=(-L "module-pipe-source source_name=pipesource file=$dir/source.fifo format=s16le rate=8000 channels=1")
    else
      setsid cat "$dir/fifo" >"$dir/captured.raw" </dev/null 2>/dev/null &
      echo $! >"$dir/reader.pid"
    fi
    sink_module="module-pipe-sink sink_name=pipesink file=$dir/fifo format=s16le rate=8000 channels=1 use_system_clock_for_timing=yes"
  fi
  setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    -L "module-native-protocol-unix auth-anonymous=1" -L "$sink_module" "${source_module[@]}" \
    </dev/null >"$dir/pulseaudio.log" 2>&1 &
  echo $! >"$dir/pulseaudio.pid"
  # A loaded machine may take seconds to start the server; one that has not answered in this
  # long is not going to.
  deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    if pactl info >/dev/null 2>&1; then
      if [[ $sink == impaired ]]; then
        noise=${4:?noise volume}
        cents=${5:?pitch shift in cents}
        # Small buffers: the channel adds a few milliseconds, not sox's default of half a second.
        setsid sox -q --buffer 256 -m -v 1 "${raw[@]}" "$dir/fifo" \
          -v 1 "${raw[@]}" "|sox -q -n ${raw[*]} - synth 86400 whitenoise vol $noise" \
          "${raw[@]}" "$dir/source.fifo" pitch "$cents" </dev/null 2>"$dir/channel.log" &
        echo $! >"$dir/channel.pid"
        exit 0
      fi
      [[ $sink == null-sink ]] || exit 0
      setsid parec "${recorder_latency[@]}" -d nullsink.monitor --format=s16le --rate=44100 --channels=2 \
        >"$dir/captured.raw" </dev/null 2>"$dir/parec.log" &
      echo $! >"$dir/reader.pid"
      # Recording once the monitor's stream exists.
      while ((SECONDS < deadline)); do
        pactl list short source-outputs | grep -q . && exit 0
        sleep 0.1
      done
      break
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
