#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes each fault of the list below, one at a time, in a scratch copy of the tree, builds it,
# runs the whole test suite, and reports whether the suite caught the fault. Not run by CI.
#   tests/mutants.sh [SCRATCH_DIR]     (default /tmp/lunt-mutants; takes a few minutes a fault)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/tmp/lunt-mutants}

# file ~~ text as it stands ~~ text with the fault ~~ what the fault is (\n: a new line)
mutants=(
  "src/audio/alsa_wave_out.cpp ~~ if (recovered < 0) { ~~ if (false) { ~~ an ALSA write/recover error is swallowed"
  "src/audio/alsa_wave_out.cpp ~~ [&] { return s.event || s.failed; } ~~ [&] { return s.event; } ~~ a failed device is waited for until the bound runs out"
  "src/audio/alsa_wave_out.hpp ~~ kOpenBound{2000} ~~ kOpenBound{40000} ~~ an open on a paused server waits 40 s"
  "src/player/sound.cpp ~~ while (!last->done) { ~~ while (false) { ~~ the last chunk is cut off by the close"
  "src/player/transmitter.cpp ~~   if (pump_) pump_();\n  busy_ = false; ~~   busy_ = false; ~~ a click during the last chunk is remembered"
  "src/cli/play_command.cpp ~~         if (result == SendResult::kPlayed) continue; ~~         continue; ~~ play exits 0 after a device failure"
  "src/cli/output_file.cpp ~~ if (kind == OutputKind::kBinaryWav && ::isatty(fd)) { ~~ if (false) { ~~ a WAV is written to a terminal"
  "src/cli/output_file.cpp ~~ mode = existing->st_mode & 07777; ~~ mode = 0644; ~~ a rewritten file loses its mode"
  "src/signals/keys.cpp ~~ to_string(6400 + (run - 1) * 12800) ~~ to_string(6400 + run * 12800) ~~ the sample count of circular calls in the list"
  "src/base/quoted.cpp ~~ if (byte >= 0x20 && byte < 0x7F) { ~~ if (byte >= 0x1b && byte < 0x7F) { ~~ ESC reaches the terminal raw"
  "src/ui/qt/new_lunt.cpp ~~ if (close_when_done_ && !transmitter_.Playing()) close(); ~~ if (false) close(); ~~ closing during a signal never closes"
  "src/ui/form_layout.cpp ~~ \"СР-34 СИП-1\", ~~ \"СР-34 СИП-2\", ~~ a mode button's caption swapped"
  "src/ui/form_layout.cpp ~~ font.pixel_size = 21; ~~ font.pixel_size = 12; ~~ the number labels' font 21 -> 12 px"
  "src/ui/form_layout.cpp ~~ \"DejaVu Sans\"}, 11, false} ~~ \"DejaVu Sans\"}, 13, false} ~~ the window font 11 -> 13 px"
  "src/ui/qt/FreeButton.cpp ~~ if (press_.Pressed()) Release(QPoint(-1, -1) ~~ if (false) Release(QPoint(-1, -1) ~~ a lost mouse grab leaves the button pressed"
  "src/ui/button_face.cpp ~~   face.LineTo(FW - 3, 3);\n  face.MoveTo(3, 3); ~~   face.LineTo(FW - 2, 3);\n  face.MoveTo(3, 3); ~~ the top bevel line one pixel too long"
  "src/ui/form_layout.cpp ~~ {{{0, h - 2, w, 1}, clBtnShadow} ~~ {{{0, h - 3, w, 1}, clBtnShadow} ~~ a bevel line one pixel up"
  "src/ui/form_layout.cpp ~~ {{0, 0, w, 1}, clBtnShadow} ~~ {{0, 0, w, 1}, clBtnHighlight} ~~ a panel's top edge in the highlight colour"
  "src/base/caption_match.cpp ~~ if (cp >= 0x410 && cp <= 0x42F) lower = cp + 0x20; ~~ if (false) lower = cp + 0x20; ~~ Cyrillic captions are case-sensitive"
  "src/decoder/call_matcher.cpp ~~ kToneDeviationSpread = 0.0003; ~~ kToneDeviationSpread = 0.003; ~~ decoded fits ranked mostly by the common error"
  "src/decoder/frame_analyser.cpp ~~ tone.from_phase = true; ~~ tone.from_phase = false; ~~ decoded frequencies from magnitudes only"
  "src/decoder/frame_analyser.cpp ~~ kMinToneShare = 0.6; ~~ kMinToneShare = 0.15; ~~ the decoder takes noise for tones"
  "src/decoder/tone_tracker.cpp ~~ kMaxDropFrames = 3; ~~ kMaxDropFrames = 0; ~~ the decoder bridges no dropout"
  "src/decoder/decoder.cpp ~~   EndRun(calls);\n  return calls; ~~   return calls; ~~ the last call of the input is never reported"
  "src/decoder/signal_catalogue.cpp ~~ known->modes.push_back(m);\n        continue; ~~ ; ~~ identical signals not merged across modes"
  "src/decoder/call_matcher.cpp ~~ kDurationShareTolerance = 0.2; ~~ kDurationShareTolerance = 0.5; ~~ decoded lengths within 50 %"
)

rm -rf "$scratch"
mkdir -p "$scratch/src"
(cd "$here" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$scratch/src"
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DBUILD_TESTING=ON -DLUNT_BUILD_BENCH=OFF >/dev/null
cmake --build "$scratch/build" >/dev/null || { echo "the unchanged tree does not build" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
caught=0 survived=0
for m in "${mutants[@]}"; do
  file=${m%% ~~ *}
  rest=${m#* ~~ }
  before=${rest%% ~~ *}
  rest=${rest#* ~~ }
  after=${rest%% ~~ *}
  what=${rest#* ~~ }
  target=$scratch/src/$file
  cp "$target" "$target.orig"
  if ! perl -0777 -i -pe 'BEGIN { $b = shift; $a = shift; $b =~ s/\\n/\n/g; $a =~ s/\\n/\n/g } $n = s/\Q$b\E/$a/; END { exit($n ? 0 : 3) }' \
    "$before" "$after" "$target"; then
    echo "NOT APPLIED  $what ($file: text not found)"
    mv "$target.orig" "$target"
    continue
  fi
  if ! cmake --build "$scratch/build" >/dev/null 2>&1; then
    echo "CAUGHT       $what (does not build)"
    caught=$((caught + 1))
  elif ctest --test-dir "$scratch/build" -j "$(nproc)" --timeout 300 >"$scratch/last.log" 2>&1; then
    echo "SURVIVED     $what"
    survived=$((survived + 1))
  else
    echo "CAUGHT       $what ($(grep -oE '[0-9]+ tests failed' "$scratch/last.log" | cut -d' ' -f1) tests failing)"
    caught=$((caught + 1))
  fi
  mv "$target.orig" "$target"
  touch "$target"
done
cmake --build "$scratch/build" >/dev/null 2>&1
echo "faults caught: $caught, survived: $survived"
