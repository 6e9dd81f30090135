#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes each fault of the list below, one at a time, in a scratch copy of the tree, builds it,
# runs the whole test suite (up to its first failing test, which it names), and reports whether
# the suite caught the fault. Not run by CI.
#   tests/mutants.sh [SCRATCH_DIR]     (default /tmp/lunt-mutants; a minute or two a fault)
#   tests/mutants.sh --check           only checks that every entry still matches the code once
#   LUNT_MUTANTS_MATCH=TEXT tests/mutants.sh   only the faults whose description holds TEXT
#   LUNT_MUTANTS_PART=K/N tests/mutants.sh DIR  every Nth fault from the Kth on, so that N runs
#                                               in N scratch folders share the list
#   LUNT_MUTANTS_SKIP=src/decoder/ tests/mutants.sh   leaves out the faults in files under a path
#   LUNT_MUTANTS_ONLY='src/decoder/ src/cli/decode_device.cpp' tests/mutants.sh
#                                              only the faults in files under these paths
#   LUNT_MUTANTS_JOBS=4 tests/mutants.sh       tests run at once (default: one a core)
# The tests labelled "long" (the eight-minute test of every key) are left out of each fault's suite.
# (CTest runs the check: an entry that no longer applies fails the suite.) Every entry must
# apply: one that does not stops the run before anything is built. Status 1: an entry does not
# apply, a fault survived, or a fault did not build (one that does not build tests nothing).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/tmp/lunt-mutants}

# file ~~ text as it stands ~~ text with the fault ~~ what the fault is (\n: a new line)
mutants=(
  "src/audio/alsa_wave_out.cpp ~~ return recovered < 0 ? recovered : 0; ~~ return 0; ~~ an ALSA write/recover error is swallowed"
  "src/audio/alsa_wave_out.cpp ~~ [&] { return s.event || s.failed; } ~~ [&] { return s.event; } ~~ a failed device is waited for until the bound runs out"
  "src/audio/alsa_wave_out.hpp ~~ kOpenBound{2000} ~~ kOpenBound{40000} ~~ an open on a paused server waits 40 s"
  "src/player/sound.cpp ~~ while (!last->done) { ~~ while (false) { ~~ the last chunk is cut off by the close"
  "src/player/transmitter.cpp ~~   if (pump_) pump_();\n  busy_ = false; ~~   busy_ = false; ~~ a click during the last chunk is remembered"
  "src/cli/play_command.cpp ~~         if (result == SendResult::kPlayed) continue; ~~         continue; ~~ play exits 0 after a device failure"
  "src/cli/standard_output.cpp ~~ if (kind == OutputKind::kBinaryWav && is_terminal) { ~~ if (false) { ~~ a WAV is written to a terminal"
  "src/cli/output_file.cpp ~~ mode = existing->st_mode & 07777; ~~ mode = 0644; ~~ a rewritten file loses its mode"
  "src/signals/keys.cpp ~~ timing.first + signal.count * timing.second ~~ timing.first + (signal.count + 1) * timing.second ~~ the sample count of circular calls in the list"
  "src/base/quoted.cpp ~~ if (byte >= 0x20 && byte < 0x7F) { ~~ if (byte >= 0x1b && byte < 0x7F) { ~~ ESC reaches the terminal raw"
  "src/ui/form_behaviour.hpp ~~ if (close_when_done_ && !transmitter_.Playing()) host().CloseNow(); ~~ if (false) host().CloseNow(); ~~ closing during a signal never closes"
  "src/ui/form_layout.cpp ~~ \"СР-34 СИП-1\", ~~ \"СР-34 СИП-2\", ~~ a mode button's caption swapped"
  "src/ui/form_layout.cpp ~~ font.pixel_size = 21; ~~ font.pixel_size = 12; ~~ the number labels' font 21 -> 12 px"
  "src/ui/form_layout.cpp ~~ \"DejaVu Sans\"}, 11, false} ~~ \"DejaVu Sans\"}, 13, false} ~~ the window font 11 -> 13 px"
  "src/ui/qt/FreeButton.cpp ~~ if (press_.Pressed()) Release(QPoint(-1, -1) ~~ if (false) Release(QPoint(-1, -1) ~~ a lost mouse grab leaves the button pressed"
  "src/ui/button_face.cpp ~~   face.LineTo(FW - 3, 3);\n  face.MoveTo(3, 3); ~~   face.LineTo(FW - 2, 3);\n  face.MoveTo(3, 3); ~~ the top bevel line one pixel too long"
  "src/ui/form_layout.cpp ~~ {{{0, h - 2, w, 1}, clBtnShadow} ~~ {{{0, h - 3, w, 1}, clBtnShadow} ~~ a bevel line one pixel up"
  "src/ui/form_layout.cpp ~~ {{0, 0, w, 1}, clBtnShadow} ~~ {{0, 0, w, 1}, clBtnHighlight} ~~ a panel's top edge in the highlight colour"
  "src/base/caption_match.cpp ~~ if (cp >= 0x410 && cp <= 0x42F) lower = cp + 0x20; ~~ if (false) lower = cp + 0x20; ~~ Cyrillic captions are case-sensitive"
  "src/decoder/decoder.cpp ~~ constexpr double kMinToneRatio = 10; ~~ constexpr double kMinToneRatio = 2; ~~ the decoder takes noise for tones"
  "src/decoder/decoder.cpp ~~ constexpr double kMaxDropoutSeconds = 0.1; ~~ constexpr double kMaxDropoutSeconds = 0; ~~ the decoder bridges no dropout"
  "src/decoder/decoder.cpp ~~ state_->DecideWhatIsDone(true); ~~ state_->DecideWhatIsDone(false); ~~ the last call of the input is never reported"
  "src/decoder/decoder.cpp ~~ bounds[0] = std::max(bounds[0], start); ~~ bounds[0] = bounds[0]; ~~ a call whose start was lost is reported from where the key would have started"
  "src/decoder/decoder.cpp ~~ kMaxCommonError = 0.026; ~~ kMaxCommonError = 0.03; ~~ the decoder takes a common error of 3 %"
  "src/decoder/decoder.cpp ~~ constexpr int kMaxCommonSteps = 5; ~~ constexpr int kMaxCommonSteps = 3; ~~ the decoder refuses a common error over 2 %"
  "src/decoder/decoder.cpp ~~ constexpr double kMaxToneDeviation = 0.006; ~~ constexpr double kMaxToneDeviation = 0.03; ~~ a call's tones need not agree on one clock"
  "src/decoder/decoder.cpp ~~ if (!SwitchesWhereExpected(c, bounds) || ContinuesAsLongerKey(c, end)) { ~~ if (ContinuesAsLongerKey(c, end)) { ~~ a key whose switches are not where its lengths place them is named"
  "src/decoder/decoder.cpp ~~ return dropped; ~~ return false; ~~ a call whose last tone runs into the next call's first is named without that call"
  "src/decoder/decoder.cpp ~~ if (t.tones.size() == 1 && ~~ if (false && ~~ a steady tone is read as calls of one tone running into one another"
  "src/decoder/decoder.cpp ~~ return GroupedFrom(a) < GroupedFrom(b); ~~ return a.start < b.start; ~~ a call run into from the one before it is decided apart from that one when a call beginning with it sorts first"
  "src/decoder/decoder.cpp ~~ Evaluate(*t, common, end, going_on) ~~ Evaluate(*t, common, EndOfLastInside(e), going_on) ~~ a call running into the next is placed at the nearest frame's end, and the rounding adds up along a chain"
  "src/decoder/tone_measure.cpp ~~ constexpr std::size_t kEnvelopeSteps = 8; ~~ constexpr std::size_t kEnvelopeSteps = 4; ~~ edges timed through 8 ms windows: a plan tone 68 Hz away beginning or ending at once beside an edge moves it to that tone's other end"
  "src/decoder/tone_measure.cpp ~~ left += std::max(energy - explained, 0.0); ~~ left += energy; ~~ a tone's SNR counts the tone as noise"
  "src/decoder/decoder.cpp ~~ tone.drift_per_second = RefinedDrift(interior, rate, tone.hz, tone.drift_per_second); ~~ tone.drift_per_second = tone.drift_per_second; ~~ a tone's noise is fitted along a drift its mirror image has biased"
  "src/decoder/decoder.cpp ~~ constexpr double kLeastSteadyShare = 0.5; ~~ constexpr double kLeastSteadyShare = 0; ~~ a tone read over short blocks from two neighbouring tones is taken as one steady tone"
  "src/decoder/decoder.cpp ~~ constexpr double kLeastHiddenWindowShare = 0.5; ~~ constexpr double kLeastHiddenWindowShare = 0; ~~ a tone the frames heard in part is taken across the gap between two calls"
  "src/decoder/decoder.cpp ~~ constexpr double kLeastSteadyWindowShare = 0.05; ~~ constexpr double kLeastSteadyWindowShare = 0; ~~ a tone that sounds in part of its segment only (two neighbours blended) is taken as one steady tone"
  "src/decoder/decoder.cpp ~~ constexpr double kContinuedSeconds = 0.25; ~~ constexpr double kContinuedSeconds = 0; ~~ a key that a longer key starts with is named inside it when a sweep hides the longer key's next tone from the frames right after it"
  "src/decoder/tone_measure.cpp ~~ w.f = std::clamp(w.f + std::arg(z[i] * std::conj(w.before)) / (2 * std::numbers::pi * apart), ~~ w.f = std::clamp(w.f, ~~ a tone's steady amplitude is measured at its middle's frequency all along, not following its drift"
  "src/decoder/decoder.cpp ~~ constexpr std::int64_t kSwitchFrames = 3; ~~ constexpr std::int64_t kSwitchFrames = 1; ~~ a switch between two tones is judged by one frame either side, which speech hides now and then"
  "src/decoder/tone_measure.cpp ~~ constexpr double kEdgeLevelShare = 0.75; ~~ constexpr double kEdgeLevelShare = 1; ~~ an edge is timed at half the loudest the envelope reads, which a voice passing over the tone sets"
  "src/decoder/decoder.cpp ~~ if (c.usable && (!EndsBeforeAnyLongerKey(c, end) || !ToldFromKeysWithMoreTones(c, bounds))) { ~~ if (c.usable && !EndsBeforeAnyLongerKey(c, end)) { ~~ a СИП key is named where the 3100 Hz pilot of the ЛУНТ key with its tone was never shown absent"
  "src/decoder/decoder.cpp ~~ if (c.usable && (!EndsBeforeAnyLongerKey(c, end) || !ToldFromKeysWithMoreTones(c, bounds))) { ~~ if (c.usable && !ToldFromKeysWithMoreTones(c, bounds)) { ~~ a key that a longer key starts with is named where the longer key's next tone was never shown absent after it"
  "src/decoder/tone_measure.cpp ~~ constexpr std::size_t kEdgeHeldSteps = kEnvelopeSteps; ~~ constexpr std::size_t kEdgeHeldSteps = 1; ~~ an edge is timed at a blip of noise beyond the tone that reaches half its level for a moment"
  "src/decoder/decoder.cpp ~~ if (const std::optional<double> clock = MeasureOnce(c, std::nullopt)) MeasureOnce(c, clock); ~~ MeasureOnce(c, std::nullopt); ~~ a tone pulled off by louder sound beside it is not measured again where long windows find it"
  "src/decoder/decoder.cpp ~~ if (group[i].call.confidence < min_confidence) continue; ~~ if (false) continue; ~~ a call as close to two keys as to one is named"
  "src/decoder/decimator.cpp ~~ const double cutoff = (kPassHz + stop_hz) / 2 / rate; ~~ const double cutoff = (kPassHz + stop_hz) / rate; ~~ the decimating filter lets through what folds back onto the tones"
  "src/decoder/signal_catalogue.cpp ~~ known->modes.push_back(m);\n        continue; ~~ ; ~~ identical signals not merged across modes"
  # The decoder's tolerances at their edges, and what decode writes of a call
  "src/decoder/decoder.cpp ~~ constexpr double kLeastHeardOfCutCall = 0.3; ~~ constexpr double kLeastHeardOfCutCall = 0.1; ~~ a call cut at its start is named when only 0.1 s of it is heard"
  "src/decoder/decoder.cpp ~~ constexpr double kMaxCutShare = 0.6; ~~ constexpr double kMaxCutShare = 0.95; ~~ a call that lost nearly all its first tone is named"
  "src/decoder/decoder.cpp ~~ constexpr double kMaxCutShare = 0.6; ~~ constexpr double kMaxCutShare = 0.2; ~~ a call whose first tone lost half its length to a late squelch is missed"
  "src/decoder/decoder.cpp ~~ constexpr double kMaxSingleToneCutShare = 0.15; ~~ constexpr double kMaxSingleToneCutShare = 0.3; ~~ a call of one tone that lost a quarter of it is named"
  "src/decoder/decoder.cpp ~~ constexpr double kMinPresentShare = 0.75; ~~ constexpr double kMinPresentShare = 0.4; ~~ a tone heard in under half its segment's frames is taken for the segment"
  "src/decoder/decoder.cpp ~~ constexpr double kMaxSwitchErrorSeconds = 0.03; ~~ constexpr double kMaxSwitchErrorSeconds = 0.12; ~~ a tone switch 0.1 s from where the key's lengths put it is taken"
  "src/decoder/decoder.cpp ~~ kMaxCommonError = 0.026; ~~ kMaxCommonError = 0.021; ~~ the decoder refuses a measured common error of 2.5 %"
  "src/decoder/decoder.hpp ~~ inline constexpr double kDefaultMinConfidence = 0.05; ~~ inline constexpr double kDefaultMinConfidence = 0.01; ~~ by default a call nearly as close to another key is named"
  "src/decoder/decoder.cpp ~~ std::clamp((best - without) / c.evidence, 0.0, 1.0) ~~ std::clamp((best - without) / best, 0.0, 1.0) ~~ a call's confidence is its margin over all the calls decided with it"
  "src/decoder/call_confidence.cpp ~~ constexpr double kCutWeight = 0.5; ~~ constexpr double kCutWeight = 0; ~~ a call whose first tone was cut keeps its whole confidence"
  "src/decoder/call_confidence.cpp ~~ std::erf(std::max(worse, 0.0) / spread / std::numbers::sqrt2) ~~ std::erf(std::max(worse, 0.0) / (spread * 1e-6) / std::numbers::sqrt2) ~~ the frequency measure taken as exact: a call detuned nearly halfway to a neighbour keeps its whole confidence"
  "src/decoder/call_confidence.cpp ~~ constexpr double kRivalFullyBeyondRange = 0.015; ~~ constexpr double kRivalFullyBeyondRange = 0; ~~ a key detuned 3 % is named as the neighbour its tones then fit"
  "src/decoder/decoder.cpp ~~ SnrMargin(WeakestSnrDb(c.call)) ~~ SnrMargin(100) ~~ a call in noise keeps its whole confidence"
  "src/cli/call_output.cpp ~~ snr.push_back(Rounded(tone.snr_db, 1)); ~~ snr.push_back(Rounded(tone.dbfs, 1)); ~~ decode --json gives each tone's level as its SNR"
  "src/cli/call_output.cpp ~~ std::snprintf(start, sizeof start, \"%.2f\", call.start_seconds); ~~ std::snprintf(start, sizeof start, \"%.1f\", call.start_seconds); ~~ decode's line gives START to a tenth of a second"
  "src/cli/call_output.cpp ~~ {\"seconds\", Rounded(measured.seconds, 3)}, ~~ {\"seconds\", Rounded(call.signal.segments[i].seconds, 3)}, ~~ decode --json gives a segment's expected length as its measured one"
  # Options that change the signal on play
  "src/signals/tone_synthesis.cpp ~~ return Quantise(kToneAmplitude * std::sin(Angle(f, i)) * shaping.level); ~~ return Quantise(std::nearbyint(kToneAmplitude * std::sin(Angle(f, i)) * kFullScale) / kFullScale * shaping.level); ~~ a single tone's level applied to the rounded sample (rounded twice)"
  "src/cli/shaping_options.cpp ~~ std::pow(10.0, *level_db / 20.0) ~~ std::pow(10.0, *level_db / 10.0) ~~ --level taken as a power ratio"
  "src/cli/play_command.cpp ~~       ShapingOptions options = request.shaping; ~~       ShapingOptions options; ~~ play ignores --detune and --level"
  "src/cli/send_sequence.cpp ~~ const double direction = to >= from ? 1.0 : -1.0; ~~ const double direction = 1.0; ~~ a downward sweep steps upwards"
  "src/cli/number_option.cpp ~~ error != std::errc() || end != last || ~~ error != std::errc() || ~~ a number option or a sweep takes '0.5x' as 0.5"
  "src/cli/send_sequence.cpp ~~ std::floor(std::abs(to - from) / step + kStepSlack) + 1 ~~ std::floor(std::abs(to - from) / step) + 1 ~~ a sweep misses TO when binary fractions fall short of it"
  # Repeats, gaps and Ctrl-C
  "src/cli/send_sequence.cpp ~~     if (stop()) return false;\n    std::this_thread::sleep_for(kWaitSlice); ~~     std::this_thread::sleep_for(kWaitSlice); ~~ Ctrl-C during a gap waits for the gap's end"
  "src/cli/play_command.cpp ~~ request.repeat == 0 || pass < request.repeat; ~~ pass < (request.repeat == 0 ? 1 : request.repeat); ~~ --repeat 0 plays the list once"
  "src/cli/play_command.cpp ~~ !WaitUnless(request.gap_seconds, ~~ !WaitUnless(request.gap_seconds > 0 ? request.gap_seconds : 1, ~~ --gap 0 waits the default second"
  # The live decoder
  "src/cli/decode_device.cpp ~~ Decoder decoder(kCaptureRate, mode, MinConfidence(request)); ~~ Decoder decoder(kCaptureRate, std::nullopt, MinConfidence(request)); ~~ decode --device ignores --mode"
  "src/cli/decode_device.cpp ~~     throw;\n  }\n  PrintCalls(request, decoder.Finish());\n  return Interrupted() ? InterruptedStatus() : kDone; ~~     throw;\n  }\n  PrintCalls(request, decoder.Finish());\n  return kDone; ~~ decode --device stopped by Ctrl-C exits 0"
  "src/cli/standard_output.cpp ~~ std::fflush(stdout) != 0 ~~ false ~~ standard output is not flushed after each write: lines wait, a failure goes unseen"
  # Output fields against independent values
  "src/signals/keys.cpp ~~ return {{tone(signal.first_hz), timing.first - 1},\n              {tone(signal.second_hz), timing.Total() - timing.first + 1}}; ~~ return {{tone(signal.first_hz), timing.first},\n              {tone(signal.second_hz), timing.Total() - timing.first}}; ~~ list's two-tone segments switch one sample late"
  "src/cli/call_output.cpp ~~ for (const std::int32_t mode : call.signal.modes) modes.push_back(ModeName(mode)); ~~ modes.push_back(ModeName(call.signal.modes.front())); ~~ decode --json names only the first plan of a shared signal"
  "src/cli/call_output.cpp ~~ {\"start\", Rounded(call.start_seconds, 2)}, ~~ {\"start\", Rounded(call.start_seconds, 1)}, ~~ decode --json START to a tenth of a second"
  # Device reasons and the remembered device
  "src/audio/alsa_pcm.cpp ~~     case EBUSY:\n      return DeviceProblem::kBusy; ~~     case EBUSY:\n      return DeviceProblem::kOther; ~~ a busy device is reported as a device failure"
  "src/ui/sound_failure_text.cpp ~~ return \"устройство занято\"; ~~ return \"устройство остановилось\"; ~~ the band names a busy device as stopped"
  "src/ui/sound_failure_text.hpp ~~ return result == SendResult::kOpenFailed || result == SendResult::kDeviceFailed; ~~ return result != SendResult::kPlayed; ~~ a refused click shows the failure band"
  "src/ui/device_choice.cpp ~~   device_.SetDeviceName(command_line ? ~~   if (command_line) memory_.Save(*command_line);\n  device_.SetDeviceName(command_line ? ~~ the window's --device is remembered for the next run"
  # Standard output and file write failures
  "src/cli/decode_command.cpp ~~     WriteStandardOutput({text.begin(), text.end()}); ~~     std::fwrite(text.data(), 1, text.size(), stdout);\n    std::fflush(stdout); ~~ decode's lines written without checking the write"
  "src/cli/output_file.cpp ~~     ::unlink(temp_.c_str());\n    temp_.clear(); ~~     temp_.clear(); ~~ a failed write where files cannot be nameless (no /proc) leaves its temporary file"
)

# Splits an entry into $file, $before, $after and $what.
split_entry() {
  file=${1%% ~~ *}
  local rest=${1#* ~~ }
  before=${rest%% ~~ *}
  rest=${rest#* ~~ }
  after=${rest%% ~~ *}
  what=${rest#* ~~ }
}
# Replaces the one occurrence of $before in the file by $after (with -n: only checks that there
# is exactly one); fails when there is none or more than one.
apply_fault() {
  local how=-pi
  [[ $1 == -n ]] && { how=-n; shift; }
  perl -0777 "$how" -e 'BEGIN { $b = shift; $a = shift; $b =~ s/\\n/\n/g; $a =~ s/\\n/\n/g }
    $n = () = /\Q$b\E/g; s/\Q$b\E/$a/ if $n == 1; END { exit($n == 1 ? 0 : 3) }' \
    "$before" "$after" "$1"
}

# True when LUNT_MUTANTS_ONLY is unset or names a path that holds the file.
in_only_paths() {
  [[ -z ${LUNT_MUTANTS_ONLY:-} ]] && return 0
  local path
  for path in $LUNT_MUTANTS_ONLY; do
    [[ $1 == "$path"* ]] && return 0
  done
  return 1
}

# Every entry must still match the code exactly once: a stale entry would test nothing.
stale=0
for m in "${mutants[@]}"; do
  split_entry "$m"
  if [[ ! -f $here/$file ]] || ! apply_fault -n "$here/$file"; then
    echo "NOT APPLICABLE  $what ($file: the text is not there exactly once)" >&2
    stale=$((stale + 1))
  fi
done
[[ $stale -eq 0 ]] || { echo "$stale entries no longer match the code: update them" >&2; exit 1; }
[[ $scratch == --check ]] && { echo "all ${#mutants[@]} entries apply"; exit 0; }

part=${LUNT_MUTANTS_PART:-1/1}
if [[ ! $part =~ ^([1-9][0-9]*)/([1-9][0-9]*)$ ]] || ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
  echo "LUNT_MUTANTS_PART is K/N with 1 <= K <= N, not '$part'" >&2
  exit 2
fi
part_k=${BASH_REMATCH[1]} part_n=${BASH_REMATCH[2]}
selected=()
for n in "${!mutants[@]}"; do
  split_entry "${mutants[n]}"
  ((n % part_n == part_k - 1)) || continue
  [[ -n ${LUNT_MUTANTS_SKIP:-} && $file == "$LUNT_MUTANTS_SKIP"* ]] && continue
  in_only_paths "$file" || continue
  [[ -z ${LUNT_MUTANTS_MATCH:-} || $what == *"$LUNT_MUTANTS_MATCH"* ]] && selected+=("${mutants[n]}")
done

started=$SECONDS
rm -rf "$scratch"
mkdir -p "$scratch/src"
(cd "$here" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$scratch/src"
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DBUILD_TESTING=ON -DLUNT_BUILD_BENCH=OFF >/dev/null
cmake --build "$scratch/build" >/dev/null || { echo "the unchanged tree does not build" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
caught=0 survived=0 unbuilt=0
for m in "${selected[@]}"; do
  split_entry "$m"
  target=$scratch/src/$file
  cp "$target" "$target.orig"
  apply_fault "$target" || { echo "could not apply: $what" >&2; exit 1; }
  if ! cmake --build "$scratch/build" >"$scratch/last.log" 2>&1; then
    echo "NOT BUILT    $what (the entry needs mending: $scratch/last.log)"
    unbuilt=$((unbuilt + 1))
  # The entries' own check would fail on every fault planted in the copy.
  elif ctest --test-dir "$scratch/build" -j "${LUNT_MUTANTS_JOBS:-$(nproc)}" --timeout 300 \
    --stop-on-failure -LE long -E '^mutant_entries$' >"$scratch/last.log" 2>&1; then
    echo "SURVIVED     $what"
    survived=$((survived + 1))
  else
    failing=$(grep -oE 'Test +#[0-9]+: [^ ]+ \.+\*+(Failed|Timeout|Exception)' "$scratch/last.log" |
      sed -E 's/Test +#[0-9]+: ([^ ]+).*/\1/' | head -3 | paste -sd, -)
    echo "CAUGHT       $what (by ${failing:-the suite})"
    caught=$((caught + 1))
  fi
  mv "$target.orig" "$target"
  touch "$target"
done
cmake --build "$scratch/build" >/dev/null 2>&1
echo "faults caught: $caught, survived: $survived, not built: $unbuilt, in $(((SECONDS - started) / 60)) min"
((survived == 0 && unbuilt == 0))
