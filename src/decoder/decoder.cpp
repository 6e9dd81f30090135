// SPDX-License-Identifier: MIT
#include "decoder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "call_confidence.hpp"
#include "tone_measure.hpp"

namespace lunt {
namespace {

using Detector = PlanToneDetector;

// A segment's tone is there when its power stays this far over the noise around it across the
// segment (10 dB in the detector's band): white noise alone averages 1, and the plans' tones at
// -6 dB SNR over the whole 4 kHz band stand about 16 dB over it.
constexpr double kMinToneRatio = 10;
// ... in this share of the segment's frames at least: a shorter tone is another signal.
constexpr double kMinPresentShare = 0.75;
// Louder sound (speech) may hide a tone from the frames: a segment whose tones are heard in
// this share of its frames at least, with dropouts of any length, is taken when the input
// shows each of them steady throughout (kLeastHiddenSteadyShare).
constexpr double kLeastHiddenPresentShare = 0.4;
// The least ratio a frame's evidence counts with: a frame with nothing at the frequency
// weighs against the segment, but not without bound.
constexpr double kLeastRatio = 0.1;
// ... and never missing for longer than this in a row (a gap between two calls is longer).
constexpr double kMaxDropoutSeconds = 0.1;
// Before a call and after it, its first and last tones are absent: quiet (within this of the
// noise) or 10 dB weaker than inside. The ratio of a steady tone swings by 5-8 dB as other loud
// tones start and stop around it (their splash moves the noise estimate), so a smaller contrast
// would take a whistle for a call; a whistle on a call's own frequency 6 dB under it costs that
// one key.
constexpr double kQuietRatio = 3;
constexpr double kEdgeContrast = 10;
// Frames of the guard on either side: 48 ms beyond the frames that straddle the edge.
constexpr std::int64_t kGuardFrames = 3;
// The common clock error a key is taken with, and what each tone may add to it: a drift of 1 %
// across a call moves its tones up to half a percent from their mean.
constexpr int kMaxCommonSteps = 5;         // 2.5 %
constexpr int kSegmentSteps = 1;           // 0.5 % for each segment on its own
constexpr double kMaxCommonError = 0.026;  // and what a measure may add
constexpr double kMaxToneDeviation = 0.006;
// A late squelch may take this share of a call's first tone when later tones confirm the call;
// of a call of one tone only a little, or a shorter tone would pass for a longer key.
constexpr double kMaxCutShare = 0.6;
constexpr double kMaxSingleToneCutShare = 0.15;
// ... and only when what is heard of the call still lasts this long: a call of two 100 ms tones
// cut to 160 ms is as likely a glide in speech as a call.
constexpr double kLeastHeardOfCutCall = 0.3;
// Where a key switches from one tone to the next, the next one rises and the one before falls
// within this of where the key's lengths place the switch (the envelope's 8 ms and a 16 ms
// hop): a neighbour of another shape that fits the tones does not fit their switch.
constexpr double kMaxSwitchErrorSeconds = 0.03;
// ... summed over this many frames on either side: louder sound (speech) hides a tone from a
// frame or two now and then.
constexpr std::int64_t kSwitchFrames = 3;
// A key that the start of a longer key repeats is not named while the longer key's next tone
// sounds in this share of the frames after it: that is the longer key, not fitted whole.
constexpr double kContinuedShare = 0.5;
// ... looked for over this much of that tone at most (and the guard frames at least): a sweep
// as loud as the call passing the tone just after the switch hides it from a few frames, and
// the shorter key was named beside the longer one.
constexpr double kContinuedSeconds = 0.25;
// A tone is absent from a stretch of frames when it stands within kQuietRatio of the noise
// around it there, on the whole or in kMinPresentShare of the frames at least, at every clock
// step it could sound at: as firmly as a tone is present in as many frames 10 dB over that
// noise (white noise alone lies above kQuietRatio in 4 % of the frames, and a tone 5 dB under
// the frames' threshold in most). A key that differs from another only by a tone the other
// adds (the 3100 Hz pilot beside a tone) is named only where that tone is absent throughout its
// segment, and a key that the start of a longer key repeats only where the longer key's next
// tone is absent over kContinuedSeconds after it: else the call may be the fuller or longer
// key, some of whose tones the noise hid from the frames.
// Two tones this close sound as one to the frames (both inside one 64 ms window's main lobe):
// where a call's last tone runs at once into the next call's first tone this close to it, the
// two are heard as one longer tone, and neither call's edge there is heard. Each call is then
// placed by its other edges and its key's lengths, and the two are named only together, the
// first ending within kJoinErrorSeconds of where the second begins (each placed to a hop).
constexpr double kMergingShare = 0.03;
constexpr double kJoinErrorSeconds = 0.04;
// Two keys with the same shape that fit the same stretch: one is taken over the other when its
// tones agree with one clock clearly better, by a factor and by more than the measure's spread
// in noise, both with the drift seen within the tones taken out and without it. (Two tones
// always fit some clock and some drift: where the drift within the tones is too faint to
// measure well, each reading may win by one measure and lose by the other; then neither is
// taken over the other, and a call so close to two keys is not named.)
constexpr double kRivalFitFactor = 2;
constexpr double kRivalFitMargin = 0.0004;
// Two calls may share this much time at their edges and still be two calls in a row.
constexpr double kOverlapSeconds = 0.04;
// A call is decided this long after it ended, and only once the plan tones sounding on from
// before its end without a break have stopped (a longer key could still be going on), or have
// gone on for longer than any key: another reading that ends later must have been seen. A
// tone sounding longer than any key's tone (a steady whistle) is no key's and does not count.
constexpr double kDecisionDelaySeconds = 0.25;
constexpr double kLongestToneSeconds = 5.5;
constexpr double kLongestCallSeconds = 17;
// The input is kept this long for measuring the calls it holds: the longest key (16.8 s) and
// the wait before it is decided.
constexpr double kHistorySeconds = 26;
// Calls that run on into one another without a break are decided together, but no longer than
// the history allows: a call whose start is about to be forgotten, with this left to measure it
// (its cut or hidden start and the guard before it), is decided then with what is known of the
// calls after it.
constexpr double kMeasureMarginSeconds = 1.5;
// A call's tones are not more than this under the loudest sound around them (50 dB): the far
// sidelobes of a window and the spurs of a loud clean tone lie lower.
constexpr double kDynamicRangeDb = 50;
// A key sends all its tones at one level; a channel's tilt and fading part them by less than
// this, while a distortion's harmonic that lands on a plan tone lies further under the tone.
constexpr double kMaxLevelSpreadDb = 30;
// Each of a call's tones stands out of what else its segment holds by at least this (its power
// over the rest of the segment's, in 4 kHz): the detector hears a tone from about -12 dB, and
// what lies lower is the skirt of another, stronger tone beside the plan frequency.
constexpr double kLeastToneOverRestDb = -15;
// Each of a call's tones holds this share of its amplitude at least when it is measured
// through long windows (SteadyAmplitude) rather than short blocks: a sent tone holds nearly all
// of it, faded, drifting or under noise and speech, while what the blocks take from the skirt
// of a louder tone beside a plan frequency, or from a sweep passing through it, averages out.
constexpr double kLeastSteadyShare = 0.5;
// ... and in every long window along it at least this share (-26 dB): a sent tone sounds
// throughout its segment (the corpus's 20 dB fading keeps 0.16 of it in the deepest window,
// speech over it 0.28), while a tone blended from two neighbours, one of them near the
// measured frequency and the other a percent or more away, leaves the windows over the other
// nearly empty (0.003 and less).
constexpr double kLeastSteadyWindowShare = 0.05;
// ... and a tone the frames heard in part only holds this share: more of what sounds at its
// frequency must be the steady tone than a voice holding a note for a while leaves.
constexpr double kLeastHiddenSteadyShare = 0.8;
// ... and in every long window at least this share of that amplitude: a tone hidden by speech
// goes on under it, while a stretch that spans the gap between two calls holds nothing there.
constexpr double kLeastHiddenWindowShare = 0.5;
// Time trimmed from each segment's ends before its tones are measured: the edges' splash.
constexpr double kMeasureTrimSeconds = 0.008;
// No noise is taken as less than the 16-bit quantisation's (a sample step of 2^-15, a twelfth of
// its square): a clean tone's SNR is the file's.
constexpr double kQuantisationNoise = 1.0 / (12.0 * 32768 * 32768);
// A tone's noise is measured this much further from each switch: a switch placed a few samples
// off leaves a sliver of the neighbouring tone that the fit would count as noise.
constexpr double kSwitchGuardSeconds = 0.004;
// At most this share of a segment is guarded, so that a short one keeps a middle to measure.
constexpr double kMostGuardedShare = 0.5;
// The noise is measured over at most this much of a segment's middle: 2000 samples at 8000 Hz
// know its power within about 0.15 dB (a relative error of sqrt(2 / 2000)), and a long tone
// costs no more to measure than a short one.
constexpr double kMostNoiseSeconds = 0.25;
// A call's first and last tones are looked for in the input itself this long before it and
// after it, at the frequency measured inside: a tone going on there as it sounds inside (level
// and phase together within this share of its amplitude) belongs to a longer signal, however
// much louder sound hid it from the frames. Over 0.1 s, white or pink noise at -6 dB SNR
// stays some 15 dB under the tone, and speech only by chance holds the tone's frequency in its
// phase. The stretch looked at begins as far from the call's edge as the edge may be off.
constexpr double kGoesOnSeconds = 0.1;
constexpr double kGoesOnDifference = 0.5;
constexpr double kEdgeErrorSeconds = 0.1;
// Where the frames missed the start of a call's first tone, the input before the heard start
// holds that tone, in phase with it and at least at this share of its amplitude, when
// something louder (speech) hid it: then the call started where the key's lengths place it.
// A shorter stretch than kLeastHiddenSeconds is too short to tell.
constexpr double kHiddenShare = 0.5;
constexpr double kLeastHiddenSeconds = 0.032;

// The slots of a ring, each written before it is read: they start unset, so that a large ring
// costs no memory until the input fills it.
template <typename T>
class RingStorage {
 public:
  explicit RingStorage(std::size_t size)
      : slots_(std::make_unique_for_overwrite<T[]>(size)), size_(size) {}
  T& operator[](std::size_t i) { return slots_[i]; }
  const T& operator[](std::size_t i) const { return slots_[i]; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<T[]> slots_;
  std::size_t size_;
};

struct Template {
  const CatalogueSignal* signal = nullptr;
  std::vector<std::vector<std::size_t>> tones;  // per segment: indices into the tone list
  std::vector<double> samples;                  // per segment, at the input rate
  double total_samples = 0;
  // The segment that follows this key's segments in each longer key that starts as it does:
  // its tones, and its length in samples.
  struct Continuation {
    std::vector<std::size_t> tones;
    double samples = 0;
  };
  std::vector<Continuation> continued_by;
  // Each key of this one's shape that sends all its tones and more (a tone with a pilot beside
  // it): per segment, the tones it adds.
  std::vector<std::vector<std::vector<std::size_t>>> with_more_tones;
};

// The other keys of a key's shape, and their tones against its own (for ClockMargin).
struct Rivals {
  std::vector<const Template*> shapes;
  std::vector<RivalTones> tones;
};

// `longer` starts with all of `shorter`'s segments.
bool StartsWith(const Template& longer, const Template& shorter) {
  if (longer.tones.size() <= shorter.tones.size()) return false;
  for (std::size_t s = 0; s < shorter.tones.size(); ++s) {
    if (longer.tones[s] != shorter.tones[s] ||
        std::abs(longer.samples[s] - shorter.samples[s]) > 1.0) {
      return false;
    }
  }
  return true;
}

// The two keys' segments last alike.
bool SameLengths(const Template& a, const Template& b) {
  if (a.tones.size() != b.tones.size()) return false;
  for (std::size_t s = 0; s < a.tones.size(); ++s) {
    if (std::abs(a.samples[s] - b.samples[s]) > 1.0) return false;
  }
  return true;
}

// `fuller` is a key of `t`'s shape that sends every tone `t` sends and more: per segment, the
// tones it adds.
std::optional<std::vector<std::vector<std::size_t>>> TonesAdded(const Template& t,
                                                                const Template& fuller) {
  if (!SameLengths(t, fuller) || t.tones == fuller.tones) return std::nullopt;
  std::vector<std::vector<std::size_t>> added(t.tones.size());
  for (std::size_t s = 0; s < t.tones.size(); ++s) {
    const std::vector<std::size_t>& own = t.tones[s];
    for (const std::size_t tone : own) {
      if (std::find(fuller.tones[s].begin(), fuller.tones[s].end(), tone) == fuller.tones[s].end())
        return std::nullopt;
    }
    for (const std::size_t tone : fuller.tones[s]) {
      if (std::find(own.begin(), own.end(), tone) == own.end()) added[s].push_back(tone);
    }
  }
  return added;
}

// A segment sounds one tone or two together.
constexpr std::size_t kMostTonesAtOnce = 2;

// Per tone of a segment, without an allocation: segments are fitted at every tone's end.
class ToneValues {
 public:
  void push_back(double value) { values_.at(count_++) = value; }
  double operator[](std::size_t i) const { return values_[i]; }

 private:
  std::array<double, kMostTonesAtOnce> values_{};
  std::size_t count_ = 0;
};

struct SegmentFit {
  int step = 0;
  // Its tones were heard in fewer frames than a tone sounds in (louder sound hid them), so the
  // input itself must show them steady throughout.
  bool hidden = false;
  double first = 0, last = 0;  // its span in samples, as far as it was heard
  ToneValues ratios;           // per tone, the mean power over noise
  std::int32_t frames = 0;
  double evidence = 0;     // the sum over its frames and tones of the log of that ratio
  double heard_share = 1;  // of its frames, the least share that holds one of its tones
};

// Where a segment's noise is measured once its call is named (samples), and its tones there.
struct NoiseFit {
  double first = 0, last = 0;
  std::vector<ToneToFit> tones;
  std::vector<double> amplitudes;
};

struct Candidate {
  const Template* shape = nullptr;
  int common_step = 0;
  double start = 0, end = 0;  // samples
  double evidence = 0;
  std::vector<SegmentFit> segments;
  // After measuring:
  DecodedCall call;
  // The largest distance of a tone from the key's one clock: with the drift seen within the
  // tones taken out, and without it.
  double deviation = 0;
  double deviation_without_drift = 0;
  // Each tone as measured, and the steady drift seen within them (a share a second).
  std::vector<ToneEvidence> tones;
  double drift = 0;
  bool usable = true;
  std::vector<NoiseFit> noise_fits;  // one a segment
  // The tones of its first segment that sound on from the call before it, and of its last
  // segment that sound on into the call after it (see kMergingShare); empty where the edge is
  // heard.
  std::vector<std::size_t> joined_before, joined_after;
  bool calls_before_sought = false;
  bool call_before_named = false;  // the call it is joined to was named before it was decided
  bool measured = false;
};

bool SameShape(const Template& a, const Template& b) {
  if (!SameLengths(a, b)) return false;
  for (std::size_t s = 0; s < a.tones.size(); ++s) {
    if (a.tones[s].size() != b.tones[s].size()) return false;
  }
  return true;
}

}  // namespace

struct Decoder::State {
  double rate;
  double min_confidence;
  std::vector<CatalogueSignal> catalogue;
  std::vector<double> tones;
  std::vector<Template> templates;
  std::vector<std::optional<Rivals>> rivals_of;           // per template, once RivalsOf found them
  std::vector<std::vector<const Template*>> ending_with;  // per tone
  std::vector<std::vector<std::size_t>> merging_with;  // per tone: itself and those it merges with
  Detector detector;
  std::int64_t hop;
  std::int64_t length;
  std::int64_t history_frames;
  RingStorage<float> ratios;  // ring of frames
  // Per frame and channel, running totals from the input's start to that frame: the ratios,
  // the log of each ratio (bounded below), and the frames that hold the tone. A segment's
  // evidence is then a difference of two totals, however long it is.
  RingStorage<double> ratio_totals;
  RingStorage<double> log_totals;
  RingStorage<std::int32_t> heard_totals;
  // ... and the frames that end a dropout too long for a tone (MaxDropoutFrames() missing in a
  // row), after the run of missing frames each channel is in at each frame.
  RingStorage<std::int32_t> missing_runs;
  RingStorage<std::int32_t> dropout_totals;
  RingStorage<float> loudest_ring;  // the power of each frame's loudest bin
  // Per frame and tone, its greatest ratio at any clock step: a tone heard nowhere in a frame
  // is passed over without reading its steps one by one.
  RingStorage<float> tone_peaks;
  std::int64_t frames_seen = 0;
  RingStorage<float> samples;  // ring of the input
  std::int64_t samples_seen = 0;
  std::vector<Candidate> pending;
  // Per tone, the first frame of the stretch it has been sounding in, at any clock step.
  std::vector<std::optional<std::int64_t>> sounding_since;
  std::vector<std::int64_t> silent_frames;
  // The first frame of the stretch in which some such tone has been sounding without a break.
  std::optional<std::int64_t> chain_since;
  std::int64_t chain_silent = 0;
  // The end of the last call named before the calls that ran on after it were decided: no call
  // found later may begin before it.
  double named_until = -std::numeric_limits<double>::infinity();
  std::vector<DecodedCall>* out = nullptr;
  // Steady measures taken lately, each of a stretch of input that was kept whole, so that the
  // same stretch gives the same measure again (Evaluate tries a key with a hidden segment at
  // every frame of its end, and those frames place the segment alike).
  struct SteadyMeasured {
    std::int64_t from = 0, to = 0;
    double hz = std::numeric_limits<double>::quiet_NaN();  // none yet: matches no tone
    SteadyTone steady;
  };
  static constexpr std::size_t kSteadyMeasuresKept = 64;
  mutable std::array<SteadyMeasured, kSteadyMeasuresKept> steady_measured{};
  mutable std::size_t next_steady_measured = 0;

  State(double sample_rate, std::optional<std::int32_t> mode, double confidence)
      : rate(sample_rate),
        min_confidence(confidence),
        catalogue(SignalCatalogue(mode)),
        tones(ToneList(catalogue)),
        detector(sample_rate, tones),
        hop(std::lround(Detector::kHopSeconds * sample_rate)),
        length(std::lround(Detector::kFrameSeconds * sample_rate)),
        history_frames(RingSize(kHistorySeconds / Detector::kHopSeconds)),
        ratios(static_cast<std::size_t>(history_frames) * detector.Channels()),
        ratio_totals(ratios.size()),
        log_totals(ratios.size()),
        heard_totals(ratios.size()),
        missing_runs(ratios.size()),
        dropout_totals(ratios.size()),
        loudest_ring(static_cast<std::size_t>(history_frames)),
        tone_peaks(static_cast<std::size_t>(history_frames) * tones.size()),
        samples(static_cast<std::size_t>(RingSize(kHistorySeconds * sample_rate))) {
    templates.reserve(catalogue.size());
    for (const CatalogueSignal& signal : catalogue) {
      Template t;
      t.signal = &signal;
      for (const ExpectedSegment& e : signal.segments) {
        std::vector<std::size_t> indices;
        for (const double hz : e.hz) {
          indices.push_back(
              static_cast<std::size_t>(std::find(tones.begin(), tones.end(), hz) - tones.begin()));
        }
        if (indices.size() > kMostTonesAtOnce)
          throw std::logic_error("a segment of more tones than the decoder fits");
        t.tones.push_back(std::move(indices));
        t.samples.push_back(e.seconds * rate);
        t.total_samples += e.seconds * rate;
      }
      templates.push_back(std::move(t));
    }
    for (Template& shorter : templates) {
      for (const Template& longer : templates) {
        if (StartsWith(longer, shorter))
          shorter.continued_by.push_back(
              {longer.tones[shorter.tones.size()], longer.samples[shorter.tones.size()]});
        if (auto added = TonesAdded(shorter, longer)) shorter.with_more_tones.push_back(*added);
      }
    }
    rivals_of.resize(templates.size());
    ending_with.resize(tones.size());
    merging_with.resize(tones.size());
    for (std::size_t a = 0; a < tones.size(); ++a) {
      for (std::size_t b = 0; b < tones.size(); ++b) {
        if (std::abs(tones[b] / tones[a] - 1) <= kMergingShare) merging_with[a].push_back(b);
      }
    }
    sounding_since.resize(tones.size());
    silent_frames.assign(tones.size(), 0);
    for (const Template& t : templates) {
      for (const std::size_t tone : t.tones.back()) ending_with[tone].push_back(&t);
    }
  }

  // The other keys of the key's shape, with their tones against its own, tone by tone: found
  // when a call of the key is first named, as most keys never are.
  const Rivals& RivalsOf(const Template& t) {
    std::optional<Rivals>& found = rivals_of[static_cast<std::size_t>(&t - templates.data())];
    if (found) return *found;
    found.emplace();
    for (const Template& other : templates) {
      if (&other == &t || !SameShape(t, other) || other.tones == t.tones) continue;
      RivalTones rival;
      for (std::size_t s = 0; s < t.tones.size(); ++s) {
        for (std::size_t i = 0; i < t.tones[s].size(); ++i)
          rival.log_ratios.push_back(std::log(tones[other.tones[s][i]] / tones[t.tones[s][i]]));
      }
      found->shapes.push_back(&other);
      found->tones.push_back(std::move(rival));
    }
    return *found;
  }

  // Rings of a power of two: an index into one is a mask, not a division.
  static std::int64_t RingSize(double at_least) {
    std::int64_t size = 1;
    while (static_cast<double>(size) < at_least) size *= 2;
    return size;
  }

  static std::size_t Slot(std::int64_t index, std::int64_t ring) {
    return static_cast<std::size_t>(index & (ring - 1));
  }

  static std::vector<double> ToneList(const std::vector<CatalogueSignal>& catalogue) {
    std::vector<double> list;
    for (const CatalogueSignal& s : catalogue) {
      for (const ExpectedSegment& e : s.segments) list.insert(list.end(), e.hz.begin(), e.hz.end());
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  }

  // --- what the detector saw

  float Ratio(std::int64_t frame, std::size_t channel) const {
    if (frame < 0 || frame >= frames_seen || frame <= frames_seen - history_frames) return 0;
    return ratios[Slot(frame, history_frames) * detector.Channels() + channel];
  }

  bool Kept(std::int64_t frame) const {
    return frame >= 0 && frame < frames_seen && frame > frames_seen - history_frames;
  }

  std::size_t At(std::int64_t frame, std::size_t channel) const {
    return Slot(frame, history_frames) * detector.Channels() + channel;
  }

  // The total of `totals` over frames first..last; frames before the input count as nothing.
  // Both ends must be kept (a segment is never longer than the history).
  template <typename T>
  T Total(const RingStorage<T>& totals, std::int64_t first, std::int64_t last,
          std::size_t channel) const {
    const T upto_last = totals[At(last, channel)];
    return first <= 0 ? upto_last : upto_last - totals[At(first - 1, channel)];
  }

  bool TotalsKept(std::int64_t first, std::int64_t last) const {
    return first <= last && Kept(last) && (first <= 0 || Kept(first - 1));
  }

  double MeanRatio(std::int64_t first, std::int64_t last, std::size_t channel) const {
    if (last < first) return 0;
    if (TotalsKept(first, last)) {
      return Total(ratio_totals, first, last, channel) / static_cast<double>(last - first + 1);
    }
    double sum = 0;
    for (std::int64_t f = first; f <= last; ++f) sum += Ratio(f, channel);
    return sum / static_cast<double>(last - first + 1);
  }

  void AddToTotals(std::int64_t index, std::span<const float> frame) {
    const std::size_t at = At(index, 0);
    if (index == 0) {
      // Totals before the input are nothing: the first frame's totals are its own values.
      for (std::size_t c = 0; c < frame.size(); ++c) {
        ratio_totals[at + c] = 0;
        log_totals[at + c] = 0;
        heard_totals[at + c] = 0;
        missing_runs[at + c] = 0;
        dropout_totals[at + c] = 0;
      }
      AddFrame(at, at, frame);
    } else {
      AddFrame(At(index - 1, 0), at, frame);
    }
  }

  void AddFrame(std::size_t before, std::size_t at, std::span<const float> frame) {
    const std::int32_t longest_dropout = MaxDropoutFrames();
    const auto least = static_cast<float>(kLeastRatio);
    // Most channels of most frames hold nothing: their log is this one, taken once.
    const float log_least = std::log(least);
    for (std::size_t c = 0; c < frame.size(); ++c) {
      const float r = frame[c];
      const bool heard = r >= kMinToneRatio;
      ratio_totals[at + c] = ratio_totals[before + c] + r;
      // In single precision: the evidence needs no more, and this is the decoder's most
      // frequent call.
      log_totals[at + c] = log_totals[before + c] + (r < least ? log_least : std::log(r));
      heard_totals[at + c] = heard_totals[before + c] + (heard ? 1 : 0);
      const std::int32_t missing = heard ? 0 : missing_runs[before + c] + 1;
      missing_runs[at + c] = missing;
      dropout_totals[at + c] = dropout_totals[before + c] + (missing > longest_dropout ? 1 : 0);
    }
  }

  std::int32_t MaxDropoutFrames() const {
    return static_cast<std::int32_t>(kMaxDropoutSeconds * rate / static_cast<double>(hop));
  }

  // Some run of frames within first..last that do not hold the tone is longer than a dropout
  // may be: a frame at least that far into the stretch ends such a run.
  bool DropsOut(std::int64_t first, std::int64_t last, std::size_t channel) const {
    const std::int64_t from = first + MaxDropoutFrames();
    return from <= last && Total(dropout_totals, from, last, channel) > 0;
  }

  // Frames wholly inside [a, b) (samples), and the guard frames wholly before a and after b.
  std::int64_t FirstInside(double a) const {
    return static_cast<std::int64_t>(std::ceil(a / static_cast<double>(hop)));
  }
  std::int64_t LastInside(double b) const {
    return static_cast<std::int64_t>(
        std::floor((b - static_cast<double>(length)) / static_cast<double>(hop)));
  }

  // The tone is absent from these frames: most of them do not hold it, and together they are
  // quiet or much weaker than inside (a tone that goes on under the call, weaker, is not absent).
  bool QuietAround(std::int64_t first, std::int64_t last, std::size_t channel,
                   double inside) const {
    std::int64_t present = 0;
    for (std::int64_t f = first; f <= last; ++f) present += Ratio(f, channel) >= kMinToneRatio;
    if (2 * present > last - first + 1) return false;
    return MeanRatio(first, last, channel) <= std::max(kQuietRatio, inside / kEdgeContrast);
  }

  // --- looking for calls

  void TakeFrame(std::int64_t index, std::span<const float> frame, float loudest) {
    loudest_ring[Slot(index, history_frames)] = loudest;
    std::copy(frame.begin(), frame.end(), &ratios[At(index, 0)]);
    frames_seen = index + 1;
    AddToTotals(index, frame);
    KeepTonePeaks(index, frame);
    FollowSounding(index);
    // The last frame wholly inside a tone that ended: its guard frames have all been seen.
    const std::int64_t e = index - (LastGuardOffset());
    if (e >= 0) LookForEnds(e);
    LookForJoinedCalls();
    DecideWhatIsDone(false);
  }

  const float* TonePeaks(std::int64_t frame) const {
    return &tone_peaks[Slot(frame, history_frames) * tones.size()];
  }

  void KeepTonePeaks(std::int64_t index, std::span<const float> frame) {
    float* const peaks = &tone_peaks[Slot(index, history_frames) * tones.size()];
    for (std::size_t tone = 0; tone < tones.size(); ++tone) {
      const auto channels =
          frame.subspan(Detector::Channel(tone, -Detector::kClockSteps), Detector::kStepsPerTone);
      peaks[tone] = *std::max_element(channels.begin(), channels.end());
    }
  }

  void FollowSounding(std::int64_t index) {
    const auto longest = static_cast<std::int64_t>(kLongestToneSeconds / Detector::kHopSeconds);
    const float* const peaks = TonePeaks(index);
    bool any = false;
    for (std::size_t tone = 0; tone < tones.size(); ++tone) {
      if (peaks[tone] >= kMinToneRatio) {
        silent_frames[tone] = 0;
        if (!sounding_since[tone]) sounding_since[tone] = index;
      } else if (++silent_frames[tone] > kGuardFrames) {
        sounding_since[tone].reset();
      }
      any = any || (silent_frames[tone] == 0 && index - *sounding_since[tone] <= longest);
    }
    if (any) {
      chain_silent = 0;
      if (!chain_since) chain_since = index;
    } else if (++chain_silent > kGuardFrames) {
      chain_since.reset();
    }
  }

  // Plan tones have been sounding without a break since before `end` (samples), and not yet
  // for longer than a key lasts after it.
  bool StillSounding(double end) const {
    const std::int64_t by = LastInside(end + kOverlapSeconds * rate + static_cast<double>(length));
    return chain_since && *chain_since <= by &&
           static_cast<double>(frames_seen * hop) - end <= kLongestCallSeconds * rate;
  }

  std::int64_t LastGuardOffset() const {
    // The end assumed for a last inside frame e lies half a hop past its window.
    const double end = static_cast<double>(length) + static_cast<double>(hop) / 2;
    return FirstGuardAfter(end) + kGuardFrames - 1;
  }

  using Commons = std::array<bool, Detector::kStepsPerTone>;

  // The common errors a key ending in `tone` at the last inside frame e may be taken with:
  // within a segment's own error of a clock step at which the tone is heard best there, or next
  // to one (the steps further out hear the same tone through the window's main lobe), and, if
  // `ends`, at which it ends there. Nothing when there are none.
  std::optional<Commons> CommonsAt(std::size_t tone, std::int64_t e, bool ends) const {
    const std::int64_t after = e + LastGuardOffset() - kGuardFrames + 1;  // as QuietAfter
    const float* last_two[] = {&ratios[At(e - 1, 0)], &ratios[At(e, 0)]};
    // No step of the tone can reach half the tone ratio over the two frames (rounding keeps
    // the order of sums, and the input's ratios are finite): it does not end here.
    const float* peaks[] = {TonePeaks(e - 1), TonePeaks(e)};
    if ((peaks[0][tone] + peaks[1][tone]) / 2.0 < kMinToneRatio / 2) return std::nullopt;
    std::array<double, Detector::kStepsPerTone> inside{};
    for (int step = -Detector::kClockSteps; step <= Detector::kClockSteps; ++step) {
      const std::size_t c = Detector::Channel(tone, step);
      inside[static_cast<std::size_t>(step + Detector::kClockSteps)] =
          (last_two[0][c] + last_two[1][c]) / 2.0;
    }
    const auto peak = [&](std::size_t i) {
      return inside[i] >= kMinToneRatio / 2 && (i == 0 || inside[i - 1] <= inside[i]) &&
             (i + 1 == inside.size() || inside[i + 1] <= inside[i]);
    };
    Commons commons{};
    bool any = false;
    for (int step = -Detector::kClockSteps; step <= Detector::kClockSteps; ++step) {
      const auto i = static_cast<std::size_t>(step + Detector::kClockSteps);
      if (inside[i] < kMinToneRatio / 2) continue;
      if (!peak(i) && !(i > 0 && peak(i - 1)) && !(i + 1 < inside.size() && peak(i + 1))) continue;
      if (ends &&
          !QuietAround(after, after + kGuardFrames - 1, Detector::Channel(tone, step), inside[i])) {
        continue;
      }
      for (int common = step - kSegmentSteps; common <= step + kSegmentSteps; ++common) {
        if (std::abs(common) > kMaxCommonSteps) continue;
        commons[static_cast<std::size_t>(common + Detector::kClockSteps)] = true;
        any = true;
      }
    }
    if (!any) return std::nullopt;
    return commons;
  }

  void LookForEnds(std::int64_t e) {
    if (!Kept(e - 1)) return;
    for (std::size_t tone = 0; tone < tones.size(); ++tone) {
      const std::optional<Commons> commons = CommonsAt(tone, e, true);
      if (!commons) continue;
      for (const Template* t : ending_with[tone]) {
        for (int common = -kMaxCommonSteps; common <= kMaxCommonSteps; ++common) {
          if (!(*commons)[static_cast<std::size_t>(common + Detector::kClockSteps)]) continue;
          if (auto found = Evaluate(*t, common, EndOfLastInside(e))) Keep(std::move(*found));
        }
      }
    }
  }

  bool Merge(std::size_t a, std::size_t b) const {
    const std::vector<std::size_t>& with = merging_with[a];
    return std::find(with.begin(), with.end(), b) != with.end();
  }

  // Each of `tones` merges with one of `segment`'s.
  bool MergeEach(const std::vector<std::size_t>& of,
                 const std::vector<std::size_t>& segment) const {
    return std::all_of(of.begin(), of.end(), [&](std::size_t tone) {
      return std::any_of(segment.begin(), segment.end(),
                         [&](std::size_t other) { return Merge(tone, other); });
    });
  }

  // The calls that may run into `joined`, a call whose first tones sound on from before it:
  // each ends where `joined` begins, in tones that merge with those, and is heard to end there
  // only in its other tones. Each is placed at that start itself, not at the nearest frame's
  // end: in a chain of such calls (a pilot tone running through several keys) the frames'
  // rounding would add up from call to call.
  void LookForCallsBefore(const Candidate& joined) {
    const double end = joined.start;
    const auto e = static_cast<std::int64_t>(
        std::lround((end - static_cast<double>(length) - static_cast<double>(hop) / 2) /
                    static_cast<double>(hop)));
    if (!Kept(e - 1) || !Kept(e)) return;
    const std::vector<std::size_t>& going_on = joined.shape->tones.front();
    std::vector<const Template*> tried;
    for (const std::size_t joined_tone : joined.joined_before) {
      for (const std::size_t tone : merging_with[joined_tone]) {
        const std::optional<Commons> commons = CommonsAt(tone, e, false);
        if (!commons) continue;
        for (const Template* t : ending_with[tone]) {
          if (std::find(tried.begin(), tried.end(), t) != tried.end()) continue;
          tried.push_back(t);
          if (!MergeEach(joined.joined_before, t->tones.back())) continue;
          for (int common = -kMaxCommonSteps; common <= kMaxCommonSteps; ++common) {
            if (!(*commons)[static_cast<std::size_t>(common + Detector::kClockSteps)]) continue;
            if (auto found = Evaluate(*t, common, end, going_on)) Keep(std::move(*found));
          }
        }
      }
    }
  }

  // Every pending call joined to one before it has had the calls that may run into it looked
  // for (among them, calls joined in turn to one before them).
  void LookForJoinedCalls() {
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].joined_before.empty() || pending[i].calls_before_sought) continue;
      pending[i].calls_before_sought = true;
      const Candidate joined = pending[i];  // Keep may move the pending calls
      LookForCallsBefore(joined);
    }
  }

  // heard_from_start: the segment's first frame must hold its tones (where a cut call begins).
  // hidden: its tones may be heard in kLeastHiddenPresentShare of its frames only.
  std::optional<SegmentFit> FitSegment(const Template& t, std::size_t s, int common, double a,
                                       double b, bool heard_from_start = false,
                                       bool hidden = false) const {
    std::optional<SegmentFit> best;
    double best_evidence = 0;
    const std::int64_t first = FirstInside(a);
    const std::int64_t last = LastInside(b);
    if (last < first || first < 0) return std::nullopt;  // before the input: nothing heard
    if (!TotalsKept(first, last)) return std::nullopt;
    const auto frames = static_cast<std::int32_t>(last - first + 1);
    for (int step = common - kSegmentSteps; step <= common + kSegmentSteps; ++step) {
      if (std::abs(step) > Detector::kClockSteps) continue;
      const double share = hidden ? kLeastHiddenPresentShare : kMinPresentShare;
      const auto there = [&](std::size_t tone) {
        const std::size_t c = Detector::Channel(tone, step);
        return (!heard_from_start || Ratio(first, c) >= kMinToneRatio) &&
               Total(heard_totals, first, last, c) >= share * frames &&
               (hidden || !DropsOut(first, last, c));
      };
      if (!std::all_of(t.tones[s].begin(), t.tones[s].end(), there)) continue;
      SegmentFit fit{step, hidden, a, b, {}, frames, 0, 1};
      for (const std::size_t tone : t.tones[s]) {
        const std::size_t c = Detector::Channel(tone, step);
        fit.ratios.push_back(Total(ratio_totals, first, last, c) / frames);
        fit.evidence += Total(log_totals, first, last, c);
        fit.heard_share = std::min(
            fit.heard_share, static_cast<double>(Total(heard_totals, first, last, c)) / frames);
      }
      if (fit.evidence > best_evidence) {
        best_evidence = fit.evidence;
        best = std::move(fit);
      }
    }
    return best;
  }

  // The key's first segment, heard from anywhere between `earliest` and `latest` to `b`, could
  // hold its tones in enough frames: at some clock step near `common` each of them is heard in
  // as many frames of the whole span as the shortest of those fits needs.
  bool MayHold(const Template& t, int common, double earliest, double latest, double b) const {
    const std::int64_t first = FirstInside(earliest), last = LastInside(b);
    const std::int64_t fewest = last - FirstInside(latest) + 1;
    if (fewest <= 0 || first < 0 || !TotalsKept(first, last)) return true;  // let the fit say
    for (int step = common - kSegmentSteps; step <= common + kSegmentSteps; ++step) {
      if (std::abs(step) > Detector::kClockSteps) continue;
      const bool all =
          std::all_of(t.tones.front().begin(), t.tones.front().end(), [&](std::size_t tone) {
            return Total(heard_totals, first, last, Detector::Channel(tone, step)) >=
                   kMinPresentShare * static_cast<double>(fewest);
          });
      if (all) return true;
    }
    return false;
  }

  // The key's first tones are all heard in this frame at one clock step near `common`.
  bool HeardAt(const Template& t, int common, std::int64_t frame) const {
    for (int step = common - kSegmentSteps; step <= common + kSegmentSteps; ++step) {
      if (std::abs(step) > Detector::kClockSteps) continue;
      const bool all =
          std::all_of(t.tones.front().begin(), t.tones.front().end(), [&](std::size_t tone) {
            return Ratio(frame, Detector::Channel(tone, step)) >= kMinToneRatio;
          });
      if (all) return true;
    }
    return false;
  }

  // Guard frames: their middles at least a hop outside the edge, so that a tone going on
  // beyond the edge fills most of the nearest one.
  std::int64_t LastGuardBefore(double a) const {
    return static_cast<std::int64_t>(
        std::floor((a - static_cast<double>(length) / 2 - static_cast<double>(hop)) /
                   static_cast<double>(hop)));
  }
  std::int64_t FirstGuardAfter(double b) const {
    return static_cast<std::int64_t>(
        std::ceil((b + static_cast<double>(hop) - static_cast<double>(length) / 2) /
                  static_cast<double>(hop)));
  }

  bool QuietBefore(const Template& t, const SegmentFit& fit) const {
    const std::int64_t last = LastGuardBefore(fit.first);
    for (std::size_t i = 0; i < t.tones.front().size(); ++i) {
      const std::size_t c = Detector::Channel(t.tones.front()[i], fit.step);
      if (!QuietAround(last - kGuardFrames + 1, last, c, fit.ratios[i])) return false;
    }
    return true;
  }

  // The tones of the key's first segment that sound in most of the guard frames before it.
  std::vector<std::size_t> SoundingBefore(const Template& t, const SegmentFit& fit) const {
    const std::int64_t last = LastGuardBefore(fit.first);
    std::vector<std::size_t> sounding;
    for (const std::size_t tone : t.tones.front()) {
      const std::size_t c = Detector::Channel(tone, fit.step);
      std::int64_t present = 0;
      for (std::int64_t f = last - kGuardFrames + 1; f <= last; ++f)
        present += Ratio(f, c) >= kMinToneRatio;
      if (2 * present > kGuardFrames) sounding.push_back(tone);
    }
    return sounding;
  }

  // The tones of `segment` that merge with one of `others`.
  std::vector<std::size_t> MergingTones(const std::vector<std::size_t>& segment,
                                        std::span<const std::size_t> others) const {
    std::vector<std::size_t> merging;
    for (const std::size_t tone : segment) {
      if (std::any_of(others.begin(), others.end(), [&](std::size_t o) { return Merge(tone, o); }))
        merging.push_back(tone);
    }
    return merging;
  }

  // The key's last tones are absent after it, but for those in `going_on`.
  bool QuietAfter(const Template& t, const SegmentFit& fit,
                  const std::vector<std::size_t>& going_on = {}) const {
    const std::int64_t first = FirstGuardAfter(fit.last);
    for (std::size_t i = 0; i < t.tones.back().size(); ++i) {
      const std::size_t tone = t.tones.back()[i];
      if (std::find(going_on.begin(), going_on.end(), tone) != going_on.end()) continue;
      const std::size_t c = Detector::Channel(tone, fit.step);
      if (!QuietAround(first, first + kGuardFrames - 1, c, fit.ratios[i])) return false;
    }
    return true;
  }

  // The tones of each segment that the frames heard in part only sound in the input throughout
  // the segment: in every long window along it at kLeastHiddenWindowShare of their amplitude at
  // least. A stretch that runs past the tone's end, or over the gap between two calls, does not.
  bool HiddenTonesSoundThroughout(const Template& t, const Candidate& c) const {
    const double trim = kMeasureTrimSeconds * rate;
    for (std::size_t s = 0; s < c.segments.size(); ++s) {
      const SegmentFit& fit = c.segments[s];
      if (!fit.hidden) continue;
      for (const std::size_t tone : t.tones[s]) {
        const SteadyTone steady = SteadyOver(fit.first + trim, fit.last - trim,
                                             tones[tone] * Detector::ClockFactor(fit.step));
        if (!(steady.least >= kLeastHiddenWindowShare * steady.amplitude)) return false;
      }
    }
    return true;
  }

  // Where a tone whose last inside frame is e ends (samples): half a hop past that window.
  double EndOfLastInside(std::int64_t e) const {
    return static_cast<double>(e * hop + length) + static_cast<double>(hop) / 2;
  }

  // The key ending at `end` (samples). `next_first`: the first tones of a call that follows
  // this one at once; this key's last tones that merge with them need not end there.
  std::optional<Candidate> Evaluate(const Template& t, int common, double end,
                                    std::span<const std::size_t> next_first = {}) const {
    // Most keys tried do not fit their last segment: the candidate is made once one does.
    std::vector<SegmentFit> segments;
    double evidence = 0;
    std::vector<std::size_t> joined_before;
    const std::vector<std::size_t> joined_after =
        next_first.empty() ? std::vector<std::size_t>{} : MergingTones(t.tones.back(), next_first);
    double b = end;
    for (std::size_t s = t.tones.size(); s-- > 0;) {
      const double a = b - t.samples[s];
      std::optional<SegmentFit> fit;
      if (s == 0) {
        // A late squelch: the first tone heard from a later start, the guard before that.
        const double share = t.tones.size() > 1 ? kMaxCutShare : kMaxSingleToneCutShare;
        const double most_cut =
            std::min(share * t.samples[0], t.total_samples - kLeastHeardOfCutCall * rate);
        const auto cuts =
            static_cast<std::int64_t>(std::max(most_cut, 0.0) / static_cast<double>(hop));
        if (!MayHold(t, common, a, a + static_cast<double>(cuts * hop), b)) return std::nullopt;
        // The earliest start whose frames hold the tone.
        std::optional<SegmentFit> whole;
        for (std::int64_t cut = 0; cut <= cuts && !fit; ++cut) {
          const double from = a + static_cast<double>(cut * hop);
          if (cut > 0 && !HeardAt(t, common, FirstInside(from))) continue;
          auto tried = FitSegment(t, 0, common, from, b, cut > 0);
          if (tried && QuietBefore(t, *tried)) {
            fit = std::move(tried);
          } else if (cut == 0) {
            whole = std::move(tried);
          }
        }
        // Or whole, run into from the call before it (kMergingShare).
        if (!fit && whole) {
          joined_before = SoundingBefore(t, *whole);
          if (!joined_before.empty()) fit = std::move(whole);
        }
        if (!fit) {
          auto tried = FitSegment(t, 0, common, a, b, false, true);
          if (tried && QuietBefore(t, *tried)) fit = std::move(tried);
        }
      } else {
        fit = FitSegment(t, s, common, a, b);
        if (!fit) fit = FitSegment(t, s, common, a, b, false, true);
      }
      if (!fit) return std::nullopt;
      if (s + 1 == t.tones.size() && !QuietAfter(t, *fit, joined_after)) return std::nullopt;
      if (segments.empty()) segments.resize(t.tones.size());
      evidence += fit->evidence;
      segments[s] = std::move(*fit);
      b = a;
    }
    // A key of one segment whose every tone sounds on both ways has no edge heard at all: it is
    // a stretch of a longer tone (a steady whistle), not a call.
    if (t.tones.size() == 1 &&
        std::all_of(t.tones.front().begin(), t.tones.front().end(), [&](std::size_t tone) {
          return Holds(joined_before, tone) && Holds(joined_after, tone);
        })) {
      return std::nullopt;
    }
    Candidate found;
    found.shape = &t;
    found.common_step = common;
    found.start = segments.front().first;
    found.end = end;
    found.evidence = evidence;
    found.segments = std::move(segments);
    found.joined_before = std::move(joined_before);
    found.joined_after = joined_after;
    if (!HiddenTonesSoundThroughout(t, found)) return std::nullopt;
    return found;
  }

  static double Overlap(const Candidate& a, const Candidate& b) {
    return std::min(a.end, b.end) - std::max(a.start, b.start);
  }

  // The best placement of each key: of two that overlap, the one with more evidence stays. A
  // call joined to a neighbour is another reading than one whose edges are heard: both stay.
  void Keep(Candidate c) {
    if (c.start < named_until - kOverlapSeconds * rate) return;
    for (Candidate& p : pending) {
      if (p.shape != c.shape || Overlap(p, c) <= 0) continue;
      if (p.joined_before.empty() != c.joined_before.empty() ||
          p.joined_after.empty() != c.joined_after.empty()) {
        continue;
      }
      if (c.evidence > p.evidence) p = std::move(c);
      return;
    }
    pending.push_back(std::move(c));
  }

  // --- deciding

  // The groups of pending candidates that overlap one another, as [begin, end) of `pending`,
  // with how far each reaches.
  struct Group {
    std::size_t begin, end;
    double reach;
  };

  // A candidate belongs to the group of those before it when it begins before they reach this
  // far: it overlaps them by more than two calls in a row may share, or, run into from the one
  // before it, begins where one of them may end. `pending` is sorted by this, so that a call
  // run into from one before it is not parted from that one by a call that begins with it.
  double GroupedFrom(const Candidate& c) const {
    const double join = c.joined_before.empty() ? -kOverlapSeconds : kJoinErrorSeconds;
    return c.start - join * rate;
  }

  std::vector<Group> PendingGroups() {
    std::sort(pending.begin(), pending.end(), [&](const Candidate& a, const Candidate& b) {
      return GroupedFrom(a) < GroupedFrom(b);
    });
    std::vector<Group> groups;
    for (std::size_t begin = 0; begin < pending.size();) {
      Group g{begin, begin + 1, pending[begin].end};
      const auto joins = [&](const Candidate& c) { return GroupedFrom(c) < g.reach; };
      while (g.end < pending.size() && joins(pending[g.end])) {
        g.reach = std::max(g.reach, pending[g.end].end);
        ++g.end;
      }
      groups.push_back(g);
      begin = g.end;
    }
    return groups;
  }

  void DecideWhatIsDone(bool everything) {
    if (pending.empty()) return;
    const auto now = static_cast<double>(frames_seen * hop);
    const auto ready = [&](const Group& g) {
      return everything ||
             (now >= g.reach + kDecisionDelaySeconds * rate && !StillSounding(g.reach));
    };
    const double forgotten = now - (kHistorySeconds - kMeasureMarginSeconds) * rate;
    const std::vector<Group> groups = PendingGroups();
    const auto forgetting = [&](const Group& g) {
      return std::any_of(pending.begin() + static_cast<std::ptrdiff_t>(g.begin),
                         pending.begin() + static_cast<std::ptrdiff_t>(g.end),
                         [&](const Candidate& c) { return c.start <= forgotten; });
    };
    if (std::none_of(groups.begin(), groups.end(),
                     [&](const Group& g) { return ready(g) || forgetting(g); })) {
      return;  // the usual frame
    }
    std::vector<Candidate> left;
    for (const Group& g : groups) {
      std::vector<Candidate> group(
          std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(g.begin)),
          std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(g.end)));
      if (ready(g)) {
        Decide(group, std::nullopt);
      } else if (forgetting(g)) {
        for (Candidate& c : Decide(group, forgotten)) left.push_back(std::move(c));
      } else {
        for (Candidate& c : group) left.push_back(std::move(c));
      }
    }
    pending = std::move(left);
  }

  // The input from sample `first` to `last`: a view of the ring where it is kept there in one
  // piece, else a copy into `copy` with silence where it was not heard (before the start) or is
  // no longer kept. A view lasts until more input is taken.
  std::span<const float> Recorded(double first, double last, std::vector<float>& copy) const {
    const auto from = static_cast<std::int64_t>(std::floor(first));
    const auto to = std::min<std::int64_t>(static_cast<std::int64_t>(last), samples_seen);
    if (to <= from) return {};
    const auto kept = static_cast<std::int64_t>(samples.size());
    const auto count = static_cast<std::size_t>(to - from);
    const std::size_t at = Slot(from, kept);
    if (from >= 0 && from >= samples_seen - kept && at + count <= samples.size())
      return {&samples[at], count};
    copy.assign(count, 0.0f);
    for (std::int64_t i = std::max({from, std::int64_t{0}, samples_seen - kept}); i < to; ++i)
      copy[static_cast<std::size_t>(i - from)] = samples[Slot(i, kept)];
    return copy;
  }

  // The steady amplitude (SteadyAmplitude) of the tone at `hz` in the input from `first` to
  // `last`, as Recorded gives it.
  SteadyTone SteadyOver(double first, double last, double hz) const {
    const auto from = static_cast<std::int64_t>(std::floor(first));
    const auto to = std::min<std::int64_t>(static_cast<std::int64_t>(last), samples_seen);
    // Only while no part of it has been let go does the same stretch hold the same samples.
    const bool whole = from >= samples_seen - static_cast<std::int64_t>(samples.size());
    if (whole) {
      for (const SteadyMeasured& m : steady_measured) {
        if (m.from == from && m.to == to && m.hz == hz) return m.steady;
      }
    }
    std::vector<float> copy;
    const SteadyTone steady = SteadyAmplitude(Recorded(first, last, copy), rate, hz);
    if (whole) {
      steady_measured[next_steady_measured] = {from, to, hz, steady};
      next_steady_measured = (next_steady_measured + 1) % kSteadyMeasuresKept;
    }
    return steady;
  }

  // Where the first frame that holds the candidate's first tone begins, and where the last
  // one that holds its last tone ends (samples): the heard edges lie within a frame of these,
  // wherever the fit placed the call (a first tone cut at its start fits from the key's start).
  double FirstHeard(const Candidate& c) const {
    const SegmentFit& fit = c.segments.front();
    const std::size_t channel = Detector::Channel(c.shape->tones.front().front(), fit.step);
    for (std::int64_t f = FirstInside(fit.first); f <= LastInside(fit.last); ++f) {
      if (Ratio(f, channel) >= kMinToneRatio) return static_cast<double>(f * hop);
    }
    return fit.first;
  }

  double LastHeard(const Candidate& c) const {
    const SegmentFit& fit = c.segments.back();
    const std::size_t channel = Detector::Channel(c.shape->tones.back().front(), fit.step);
    for (std::int64_t f = LastInside(fit.last); f >= FirstInside(fit.first); --f) {
      if (Ratio(f, channel) >= kMinToneRatio) return static_cast<double>(f * hop + length);
    }
    return fit.last;
  }

  static int NearestStep(double factor) {
    return std::clamp(static_cast<int>(std::lround((factor - 1) / Detector::kClockStep)),
                      -Detector::kClockSteps, Detector::kClockSteps);
  }

  double LoudestDbfs(double first, double last) const {
    float loudest = 0;
    for (std::int64_t f = FirstInside(first); f <= LastInside(last); ++f) {
      if (f >= 0 && f < frames_seen && f > frames_seen - history_frames)
        loudest = std::max(loudest, loudest_ring[Slot(f, history_frames)]);
    }
    return 10 * std::log10(std::max(loudest, 1e-12f));
  }

  // Each of the segment's tones, as measured inside it at `segment_from`..`segment_to` and in
  // the input from `first` to `last` (samples), is `alike` by its complex amplitudes there and
  // here. Each is taken through a Hann window at the tone's frequency, in phase with the
  // input's start, so that one steady tone reads alike in both stretches, and noise, speech and
  // tones beside it average out.
  template <typename Alike>
  bool EachToneAlike(const MeasuredSegment& segment, double segment_from, double segment_to,
                     double first, double last, const Alike& alike) const {
    std::vector<float> inside_copy, stretch_copy;
    const auto inside = Recorded(segment_from, segment_to, inside_copy);
    const auto stretch = Recorded(first, last, stretch_copy);
    if (stretch.size() < 2 || inside.size() < 2) return false;
    return std::all_of(segment.tones.begin(), segment.tones.end(), [&](const MeasuredTone& tone) {
      return alike(WindowedAmplitude(inside, rate, segment_from, tone.hz),
                   WindowedAmplitude(stretch, rate, first, tone.hz));
    });
  }

  // The segment's tones go on there as they are inside: the same frequency, level and phase,
  // within kGoesOnDifference of the amplitude.
  bool TonesGoOn(const MeasuredSegment& segment, double segment_from, double segment_to,
                 double first, double last) const {
    return EachToneAlike(segment, segment_from, segment_to, first, last,
                         [](std::complex<double> there, std::complex<double> here) {
                           return std::abs(here - there) <= kGoesOnDifference * std::abs(there);
                         });
  }

  // The segment's tones sound there under whatever else does: in phase with the tone inside,
  // at least half its amplitude (noise alone averages nothing in phase with it).
  bool TonesSoundUnder(const MeasuredSegment& segment, double segment_from, double segment_to,
                       double first, double last) const {
    return EachToneAlike(segment, segment_from, segment_to, first, last,
                         [](std::complex<double> there, std::complex<double> here) {
                           return (here * std::conj(there)).real() >=
                                  kHiddenShare * std::norm(there);
                         });
  }

  // The power of the weakest of a segment's tones over what else the segment holds (its power
  // less its tones'), as in kSnrBandHz.
  double WeakestOverRestDb(std::span<const float> inside,
                           const std::vector<double>& amplitudes) const {
    if (inside.empty()) return std::numeric_limits<double>::infinity();
    double total = 0;
    for (const float x : inside) total += static_cast<double>(x) * x;
    total /= static_cast<double>(inside.size());
    double tones_power = 0;
    for (const double a : amplitudes) tones_power += a * a / 2;
    const double rest = std::max(total - tones_power, kQuantisationNoise);
    const double in_band = rest * kSnrBandHz / (rate / 2);
    double weakest = std::numeric_limits<double>::infinity();
    for (const double a : amplitudes)
      weakest = std::min(weakest, 10 * std::log10(a * a / 2 / in_band));
    return weakest;
  }

  // Each tone's power over the noise in kSnrBandHz: what is left of the segment's interior once
  // its tones are fitted, spread evenly over the band the input can hold.
  void SetSnrs(MeasuredSegment& segment, const NoiseFit& fit) const {
    std::vector<float> copy;
    const auto interior = Recorded(fit.first, fit.last, copy);
    if (interior.empty()) return;
    std::vector<ToneToFit> fitted = fit.tones;
    for (ToneToFit& tone : fitted)
      tone.drift_per_second = RefinedDrift(interior, rate, tone.hz, tone.drift_per_second);
    const double rest = std::max(ResidualPower(interior, rate, fitted), kQuantisationNoise);
    const double in_band = rest * kSnrBandHz / (rate / 2);
    for (std::size_t i = 0; i < fit.amplitudes.size(); ++i) {
      const double a = fit.amplitudes[i];
      segment.tones[i].snr_db = 10 * std::log10(a * a / 2 / in_band);
    }
  }

  void SetSnrs(Candidate& c) const {
    for (std::size_t s = 0; s < c.noise_fits.size(); ++s)
      SetSnrs(c.call.segments[s], c.noise_fits[s]);
  }

  // Where the noise of a segment between `from` and `to` (samples) is measured: clear of its
  // switches. The inner switches are placed by the key's lengths from the call's `end`, so a
  // sender's clock error moves each by that error times its distance from the end.
  std::pair<double, double> Interior(double from, double to, double end, double clock_error) const {
    const auto guard = [&](double at) {
      return kSwitchGuardSeconds * rate + std::abs(clock_error) * std::max(end - at, 0.0);
    };
    const double most = std::max(to - from, 0.0) * kMostGuardedShare / 2;
    const double first = from + std::floor(std::min(guard(from), most));
    const double last = to - std::floor(std::min(guard(to), most));
    const double cut = std::max(last - first - kMostNoiseSeconds * rate, 0.0) / 2;
    return {first + std::floor(cut), last - std::ceil(cut)};
  }

  // A tone of `of` that `other` does not hold.
  static std::optional<std::size_t> ToneNotIn(const std::vector<std::size_t>& of,
                                              const std::vector<std::size_t>& other) {
    for (const std::size_t tone : of) {
      if (std::find(other.begin(), other.end(), tone) == other.end()) return tone;
    }
    return std::nullopt;
  }

  // The tone's power over the noise in the frame, at the clock step nearest `step` that holds
  // it best.
  float BestRatio(std::int64_t frame, std::size_t tone, int step) const {
    float best = 0;
    for (int s = step - kSegmentSteps; s <= step + kSegmentSteps; ++s) {
      if (std::abs(s) <= Detector::kClockSteps)
        best = std::max(best, Ratio(frame, Detector::Channel(tone, s)));
    }
    return best;
  }

  // Every switch from one segment to the next is heard where `bounds` place it: in the last
  // kSwitchFrames frames that end a little before the switch the tone that ends is the stronger
  // of the two, in the first ones that begin a little after it the tone that starts is.
  bool SwitchesWhereExpected(const Candidate& c, const std::vector<double>& bounds) const {
    const Template& t = *c.shape;
    const double margin = kMaxSwitchErrorSeconds * rate;
    for (std::size_t s = 1; s < t.tones.size(); ++s) {
      const auto ending = ToneNotIn(t.tones[s - 1], t.tones[s]);
      const auto starting = ToneNotIn(t.tones[s], t.tones[s - 1]);
      if (!ending || !starting) continue;
      const std::int64_t before = LastInside(bounds[s] - margin);
      const std::int64_t after = FirstInside(bounds[s] + margin);
      const std::int64_t first_before = before - kSwitchFrames + 1;
      // Not heard: nothing against the switch.
      if (!Kept(first_before) || !Kept(after + kSwitchFrames - 1)) continue;
      const int was = c.segments[s - 1].step, is = c.segments[s].step;
      const auto summed = [&](std::int64_t from, std::size_t tone, int step) {
        double sum = 0;
        for (std::int64_t f = from; f < from + kSwitchFrames; ++f) sum += BestRatio(f, tone, step);
        return sum;
      };
      if (summed(first_before, *ending, was) < summed(first_before, *starting, is) ||
          summed(after, *starting, is) < summed(after, *ending, was)) {
        return false;
      }
    }
    return true;
  }

  // Right after the candidate's end, the next tone of a longer key that starts as it does
  // sounds on.
  bool ContinuesAsLongerKey(const Candidate& c, double end) const {
    const std::int64_t first = FirstGuardAfter(end);
    const int step = c.segments.back().step;
    for (const Template::Continuation& next : c.shape->continued_by) {
      const std::int64_t last =
          std::min(std::max(first + kGuardFrames - 1,
                            LastInside(end + std::min(next.samples, kContinuedSeconds * rate))),
                   frames_seen - 1);
      std::int64_t heard = 0;
      for (std::int64_t f = first; f <= last; ++f) {
        const bool all = std::all_of(next.tones.begin(), next.tones.end(), [&](std::size_t tone) {
          return BestRatio(f, tone, step) >= kMinToneRatio;
        });
        heard += all ? 1 : 0;
      }
      if (static_cast<double>(heard) >= kContinuedShare * static_cast<double>(last - first + 1))
        return true;
    }
    return false;
  }

  // The tone stands within kQuietRatio of the noise around it over the frames first..last, on
  // the whole or in kMinPresentShare of them (a sweep passing through fills a few), at each
  // clock step next to `step`: those at which it would sound beside tones heard at `step`.
  bool QuietThroughout(std::int64_t first, std::int64_t last, std::size_t tone, int step) const {
    if (last < first) return false;  // too short to tell
    const auto frames = static_cast<double>(last - first + 1);
    for (int s = step - kSegmentSteps; s <= step + kSegmentSteps; ++s) {
      if (std::abs(s) > Detector::kClockSteps) continue;
      const std::size_t channel = Detector::Channel(tone, s);
      std::int64_t quiet = 0;
      for (std::int64_t f = first; f <= last; ++f) quiet += Ratio(f, channel) <= kQuietRatio;
      if (static_cast<double>(quiet) < kMinPresentShare * frames &&
          MeanRatio(first, last, channel) > kQuietRatio) {
        return false;
      }
    }
    return true;
  }

  // The tone at `hz` in the input from `first` to `last` (samples), measured as a call's tones
  // are, lies further under `weakest_dbfs` than a key's tones may part (a distortion's product
  // that lands on a plan tone).
  bool FarUnder(double first, double last, double hz, double weakest_dbfs) const {
    std::vector<float> copy;
    const auto stretch = Recorded(first, last, copy);
    if (stretch.empty()) return false;
    const ToneMeasure m = MeasureTone(stretch, rate, hz);
    return 20 * std::log10(std::max(m.amplitude, 1e-9)) <= weakest_dbfs - kMaxLevelSpreadDb;
  }

  // The clock factor of segment s's tones as measured (the frames hear a clean tone at several
  // steps alike, and the fit keeps the first of them).
  double MeasuredClock(const Candidate& c, std::size_t s) const {
    std::size_t first = 0;
    for (std::size_t k = 0; k < s; ++k) first += c.shape->tones[k].size();
    const std::size_t count = c.shape->tones[s].size();
    double log_error = 0;
    for (std::size_t i = first; i < first + count; ++i) log_error += c.tones.at(i).log_error;
    return std::exp(log_error / static_cast<double>(count));
  }

  static double WeakestDbfs(const MeasuredSegment& segment) {
    double weakest = std::numeric_limits<double>::infinity();
    for (const MeasuredTone& tone : segment.tones) weakest = std::min(weakest, tone.dbfs);
    return weakest;
  }

  // The tone is absent from the input from `first` to `last` (samples; see kQuietRatio), beside
  // `segment`, the call's s-th as measured: quiet in the frames there, or far under the
  // segment's tones.
  bool Absent(const Candidate& c, std::size_t s, std::size_t tone, double first,
              double last) const {
    const double clock = MeasuredClock(c, s);
    return QuietThroughout(FirstInside(first), LastInside(last), tone, NearestStep(clock)) ||
           FarUnder(first, last, tones[tone] * clock, WeakestDbfs(c.call.segments[s]));
  }

  // Of each key that sends the candidate's tones and more, some tone it adds is absent from
  // its segment: nothing heard says that the fuller key was sent. (`bounds`: the segments'
  // edges as measured.)
  bool ToldFromKeysWithMoreTones(const Candidate& c, const std::vector<double>& bounds) const {
    const double trim = kMeasureTrimSeconds * rate;
    return std::all_of(c.shape->with_more_tones.begin(), c.shape->with_more_tones.end(),
                       [&](const std::vector<std::vector<std::size_t>>& added) {
                         for (std::size_t s = 0; s < added.size(); ++s) {
                           for (const std::size_t tone : added[s]) {
                             if (Absent(c, s, tone, bounds[s] + trim, bounds[s + 1] - trim))
                               return true;
                           }
                         }
                         return false;
                       });
  }

  // Right after the candidate's end, the next tone of each longer key that starts as it does
  // is absent for kContinuedSeconds: the call ends there.
  bool EndsBeforeAnyLongerKey(const Candidate& c, double end) const {
    const double trim = kMeasureTrimSeconds * rate;
    const std::size_t last = c.shape->tones.size() - 1;
    return std::all_of(
        c.shape->continued_by.begin(), c.shape->continued_by.end(),
        [&](const Template::Continuation& next) {
          const double until = end + std::min(next.samples, kContinuedSeconds * rate);
          return std::any_of(next.tones.begin(), next.tones.end(), [&](std::size_t tone) {
            return Absent(c, last, tone, end + trim, until);
          });
        });
  }

  static bool Holds(const std::vector<std::size_t>& tones, std::size_t tone) {
    return std::find(tones.begin(), tones.end(), tone) != tones.end();
  }

  // The end of a call whose last tone runs on into the next call's first: as its lengths place
  // it from its heard start when that agrees with where the next call begins, else there.
  double JoinedEnd(const Candidate& c, std::optional<double> heard_start) const {
    if (heard_start) {
      const double placed = *heard_start + c.shape->total_samples;
      if (std::abs(placed - c.end) <= static_cast<double>(hop)) return placed;
    }
    return c.end;
  }

  // A tone as measured over short blocks in the input from `first` to `last` (samples).
  struct MeasuredStretch {
    double first = 0, last = 0;
    ToneMeasure tone;
    double least_share = kLeastSteadyShare;  // of its amplitude to keep over long windows
  };

  // The tone keeps its share of its amplitude over long windows that follow its phase.
  bool HoldsSteady(const MeasuredStretch& m) const {
    return m.tone.amplitude > 0 &&
           SteadyOver(m.first, m.last, m.tone.hz).amplitude >= m.least_share * m.tone.amplitude;
  }

  // ... and some of it in every one of those windows (kLeastSteadyWindowShare).
  bool SoundsThroughout(const MeasuredStretch& m) const {
    return SteadyOver(m.first, m.last, m.tone.hz).least >=
           kLeastSteadyWindowShare * m.tone.amplitude;
  }

  bool TonesSteady(const std::vector<MeasuredStretch>& measured) const {
    return std::all_of(measured.begin(), measured.end(), [&](const MeasuredStretch& m) {
      return HoldsSteady(m) && SoundsThroughout(m);
    });
  }

  // Measures the candidate's tones in the recorded input: frequencies, levels, edges, and how
  // well its tones agree with one clock.
  void Measure(Candidate& c) const {
    if (c.measured) return;
    c.measured = true;
    if (const std::optional<double> clock = MeasureOnce(c, std::nullopt)) MeasureOnce(c, clock);
  }

  // With `clock` (the log of the clock factor), a tone that does not hold steady where short
  // blocks measure it is measured where long windows find it near that clock (MeasureSteadyTone).
  // Returns the clock of the tones that hold steady when a call that fails only on its tones'
  // frequencies or steadiness has others that do not: those may have been pulled off by louder
  // sound beside them, and are worth measuring again where the steady ones put the clock.
  std::optional<double> MeasureOnce(Candidate& c, std::optional<double> clock) const {
    const Template& t = *c.shape;
    const std::size_t n = t.tones.size();
    const double trim = kMeasureTrimSeconds * rate;
    // The heard edges: where the first tone rises and the last one falls.
    const double f_first =
        tones[t.tones.front().front()] * Detector::ClockFactor(c.segments.front().step);
    const double f_last =
        tones[t.tones.back().front()] * Detector::ClockFactor(c.segments.back().step);
    const double window = static_cast<double>(length);
    const double heard_from = FirstHeard(c);
    const double heard_to = LastHeard(c);
    std::vector<float> start_copy, end_copy, inside_copy;
    const auto around_start = Recorded(heard_from - window, heard_from + 2 * window, start_copy);
    const auto around_end = Recorded(heard_to - 2 * window, heard_to + window, end_copy);
    // Where a tone runs into a neighbouring call's, its edge there is not heard.
    const bool joined_start = Holds(c.joined_before, t.tones.front().front());
    const bool joined_end = Holds(c.joined_after, t.tones.back().front());
    const double start =
        heard_from - window + RisingEdge(around_start, rate, f_first).value_or(window);
    const double end = joined_end ? JoinedEnd(c, joined_start ? std::nullopt : std::optional(start))
                                  : heard_to - 2 * window +
                                        FallingEdge(around_end, rate, f_last).value_or(2 * window);
    // Inner boundaries as the key's lengths place them from the end.
    std::vector<double> bounds(n + 1);
    bounds[n] = end;
    for (std::size_t s = n; s-- > 0;) bounds[s] = bounds[s + 1] - t.samples[s];
    if (!joined_start) bounds[0] = std::max(bounds[0], start);
    std::vector<double> log_errors, times, weights, drifts;
    c.tones.clear();
    if (!SwitchesWhereExpected(c, bounds) || ContinuesAsLongerKey(c, end)) {
      c.usable = false;  // and its tones need not be measured
      return std::nullopt;
    }
    bool off_channel = false;
    std::vector<MeasuredStretch> stretches;
    c.noise_fits.clear();
    double weakest_over_rest = std::numeric_limits<double>::infinity();
    DecodedCall& call = c.call;
    call.signal = *t.signal;
    call.segments.clear();
    bounds[0] = std::max(bounds[0], 0.0);
    call.start_seconds = bounds[0] / rate;
    call.seconds = (end - bounds[0]) / rate;
    for (std::size_t s = 0; s < n; ++s) {
      MeasuredSegment segment{bounds[s] / rate, (bounds[s + 1] - bounds[s]) / rate, {}};
      const auto inside = Recorded(bounds[s] + trim, bounds[s + 1] - trim, inside_copy);
      std::vector<double> amplitudes;
      std::vector<ToneToFit> fitted;
      for (std::size_t i = 0; i < t.tones[s].size(); ++i) {
        const double nominal = tones[t.tones[s][i]];
        // A segment the frames heard in part only is judged where they placed it: the tone
        // sounds throughout that, not only between the edges measured around it.
        const SegmentFit& placed = c.segments[s];
        MeasuredStretch stretch{
            bounds[s] + trim, bounds[s + 1] - trim,
            MeasureTone(inside, rate, nominal * Detector::ClockFactor(c.segments[s].step))};
        if (placed.hidden)
          stretch = {placed.first + trim, placed.last - trim, stretch.tone,
                     kLeastHiddenSteadyShare};
        if (clock && !HoldsSteady(stretch))
          stretch.tone =
              MeasureSteadyTone(inside, rate, nominal * std::exp(*clock), kMaxToneDeviation);
        const ToneMeasure m = stretch.tone;
        stretches.push_back(stretch);
        segment.tones.push_back({m.hz, 20 * std::log10(std::max(m.amplitude, 1e-9)), 0});
        amplitudes.push_back(m.amplitude);
        fitted.push_back({m.hz, m.drift_per_second});
        log_errors.push_back(std::log(m.hz / nominal));
        // The tone as measured, not only the skirt of it that the segment's channel heard, is
        // absent before the call and after it.
        const bool first = s == 0 && !Holds(c.joined_before, t.tones[s][i]);
        const bool last = s + 1 == n && !Holds(c.joined_after, t.tones[s][i]);
        if (first || last) {
          const std::size_t channel = Detector::Channel(t.tones[s][i], NearestStep(m.hz / nominal));
          const SegmentFit& fit = c.segments[s];
          const double heard = MeanRatio(FirstInside(fit.first), LastInside(fit.last), channel);
          const std::int64_t before = LastGuardBefore(fit.first);
          const std::int64_t after = FirstGuardAfter(fit.last);
          off_channel =
              off_channel ||
              (first && !QuietAround(before - kGuardFrames + 1, before, channel, heard)) ||
              (last && !QuietAround(after, after + kGuardFrames - 1, channel, heard));
        }
        times.push_back((bounds[s] + bounds[s + 1]) / 2 / rate);
        c.tones.push_back(
            {log_errors.back(), times.back(), static_cast<double>(inside.size()), m.hz, 0});
        const double seconds = static_cast<double>(inside.size()) / rate;
        if (seconds > 0) {
          drifts.push_back(m.drift_per_second);
          weights.push_back(seconds * seconds * seconds);
        }
      }
      weakest_over_rest = std::min(weakest_over_rest, WeakestOverRestDb(inside, amplitudes));
      const double clock_error = Detector::ClockFactor(c.segments[s].step) - 1;
      const auto [first, last] = Interior(bounds[s] + trim, bounds[s + 1] - trim, end, clock_error);
      c.noise_fits.push_back({first, last, std::move(fitted), std::move(amplitudes)});
      call.segments.push_back(std::move(segment));
    }
    const double key_start = std::max(end - t.total_samples, 0.0);
    if (!joined_start && bounds[0] - key_start >= kLeastHiddenSeconds * rate &&
        TonesSoundUnder(call.segments.front(), bounds[0] + trim, bounds[1] - trim, key_start,
                        bounds[0] - trim)) {
      bounds[0] = key_start;
      MeasuredSegment& first = call.segments.front();
      first.seconds = (bounds[1] - bounds[0]) / rate;
      first.start_seconds = bounds[0] / rate;
      call.start_seconds = first.start_seconds;
      call.seconds = (end - bounds[0]) / rate;
    }
    const double goes_on = kGoesOnSeconds * rate;
    const double edge_error = kEdgeErrorSeconds * rate;
    // Each compared with as much of its own tone next to the edge, so that a small error of the
    // measured frequency turns the phase little between the two.
    off_channel =
        off_channel ||
        (c.joined_before.empty() &&
         TonesGoOn(call.segments.front(), bounds[0] + trim,
                   std::min(bounds[1] - trim, bounds[0] + trim + goes_on),
                   bounds[0] - edge_error - goes_on, bounds[0] - edge_error)) ||
        (c.joined_after.empty() &&
         TonesGoOn(call.segments.back(), std::max(bounds[n - 1] + trim, end - trim - goes_on),
                   end - trim, end + edge_error, end + edge_error + goes_on));
    // A steady drift seen within the tones moves each tone by its time in the call.
    double drift = 0, weight = 0;
    for (std::size_t i = 0; i < drifts.size(); ++i) {
      drift += drifts[i] * weights[i];
      weight += weights[i];
    }
    drift = weight > 0 ? drift / weight : 0;
    c.drift = drift;
    const ClockFit fit = FitOneClock(log_errors, times, drift);
    c.deviation = fit.deviation;
    c.deviation_without_drift = fit.deviation_without_drift;
    call.frequency_error = std::expm1(fit.common);
    double weakest = 0, loudest = -1e9;
    for (const MeasuredSegment& segment : call.segments) {
      for (const MeasuredTone& tone : segment.tones) {
        weakest = std::min(weakest, tone.dbfs);
        loudest = std::max(loudest, tone.dbfs);
      }
    }
    c.start = bounds[0];
    c.end = end;
    const bool one_clock =
        std::abs(call.frequency_error) <= kMaxCommonError && c.deviation <= kMaxToneDeviation;
    const bool levels =
        end > bounds[0] && weakest >= LoudestDbfs(bounds[0], end) - kDynamicRangeDb &&
        loudest - weakest <= kMaxLevelSpreadDb && weakest_over_rest >= kLeastToneOverRestDb;
    c.usable = one_clock && !off_channel && levels;
    if (c.usable && (!EndsBeforeAnyLongerKey(c, end) || !ToldFromKeysWithMoreTones(c, bounds))) {
      c.usable = false;  // a fuller or longer key is not ruled out: no other clock changes that
      return std::nullopt;
    }
    // Last, as it costs the most.
    c.usable = c.usable && TonesSteady(stretches);
    if (clock || !levels || c.usable) return std::nullopt;
    double steady_errors = 0;
    std::size_t steady = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      if (!HoldsSteady(stretches[i])) continue;
      steady_errors += log_errors[i];
      ++steady;
    }
    if (steady == 0 || steady == stretches.size()) return std::nullopt;
    return steady_errors / static_cast<double>(steady);
  }

  // The best total evidence of `usable` calls that do not overlap.
  static double BestReading(const std::vector<Candidate>& group, const std::vector<bool>& usable,
                            double overlap, std::vector<std::size_t>* chosen) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (usable[i]) order.push_back(i);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return group[a].end < group[b].end; });
    std::vector<double> best(order.size() + 1, 0);
    std::vector<std::ptrdiff_t> took(order.size() + 1, -1);
    std::vector<std::size_t> from(order.size() + 1, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const Candidate& c = group[order[k]];
      std::size_t before = k;  // calls ending by this one's start
      while (before > 0 && group[order[before - 1]].end > c.start + overlap) --before;
      const double with = best[before] + c.evidence;
      if (with > best[k]) {
        best[k + 1] = with;
        took[k + 1] = static_cast<std::ptrdiff_t>(k);
        from[k + 1] = before;
      } else {
        best[k + 1] = best[k];
        from[k + 1] = k;
      }
    }
    if (chosen != nullptr) {
      for (std::size_t k = order.size(); k > 0;) {
        if (took[k] >= 0) chosen->push_back(order[static_cast<std::size_t>(took[k])]);
        k = took[k] >= 0 ? from[k] : k - 1;
      }
    }
    return best[order.size()];
  }

  // `after` begins where `before` ends, and what of either edge is not heard there runs on in
  // the other's tones.
  bool Joined(const Candidate& before, const Candidate& after) const {
    return (!before.joined_after.empty() || !after.joined_before.empty()) &&
           std::abs(after.start - before.end) <= kJoinErrorSeconds * rate &&
           MergeEach(before.joined_after, after.shape->tones.front()) &&
           MergeEach(after.joined_before, before.shape->tones.back());
  }

  // A chosen call joined to a neighbour that is not chosen with it is no reading: it is
  // taken out (false when every one has its neighbour).
  bool DropUnjoined(const std::vector<Candidate>& group, const std::vector<std::size_t>& chosen,
                    std::vector<bool>& usable) const {
    const auto has = [&](std::size_t i, bool before) {
      return std::any_of(chosen.begin(), chosen.end(), [&](std::size_t j) {
        return before ? Joined(group[j], group[i]) : Joined(group[i], group[j]);
      });
    };
    bool dropped = false;
    for (const std::size_t i : chosen) {
      if ((!group[i].joined_before.empty() && !group[i].call_before_named && !has(i, true)) ||
          (!group[i].joined_after.empty() && !has(i, false))) {
        usable[i] = false;
        dropped = true;
      }
    }
    return dropped;
  }

  // The calls joined to a neighbour that the group does not hold (yet): no reading, and not
  // worth measuring.
  std::vector<bool> WithoutTheirNeighbours(const std::vector<Candidate>& group) const {
    std::vector<bool> lonely(group.size(), false);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Candidate& c = group[i];
      const auto joined = [&](bool before) {
        return std::any_of(group.begin(), group.end(), [&](const Candidate& other) {
          return &other != &c && (before ? Joined(other, c) : Joined(c, other));
        });
      };
      lonely[i] = (!c.joined_before.empty() && !c.call_before_named && !joined(true)) ||
                  (!c.joined_after.empty() && !joined(false));
    }
    return lonely;
  }

  // The best reading of `usable` calls in which each call joined to a neighbour is read with it.
  double BestJoinedReading(const std::vector<Candidate>& group, std::vector<bool> usable,
                           double overlap, std::vector<std::size_t>* chosen) const {
    for (;;) {
      std::vector<std::size_t> taken;
      const double best = BestReading(group, usable, overlap, &taken);
      if (!DropUnjoined(group, taken, usable)) {
        if (chosen != nullptr) *chosen = std::move(taken);
        return best;
      }
    }
  }

  static bool FitsClearlyWorse(double deviation, double than) {
    return deviation > kRivalFitFactor * than + kRivalFitMargin;
  }

  // `rival` is a key of the call's shape whose tones one clock error within the decoder's range
  // moves onto the call's measured tones: ClockMargin weighs it, not the evidence.
  bool ClockRival(const Candidate& call, const Candidate& rival) {
    if (Overlap(call, rival) < 0.5 * (call.end - call.start)) return false;
    const Rivals& rivals = RivalsOf(*call.shape);
    const auto found = std::find(rivals.shapes.begin(), rivals.shapes.end(), rival.shape);
    if (found == rivals.shapes.end()) return false;
    const RivalTones& its = rivals.tones[static_cast<std::size_t>(found - rivals.shapes.begin())];
    return std::abs(RivalCommonError(call.tones, call.drift, its)) <= kMaxCommonError;
  }

  // The weakest of the call's tones, in dB SNR.
  static double WeakestSnrDb(const DecodedCall& call) {
    double weakest = std::numeric_limits<double>::infinity();
    for (const MeasuredSegment& segment : call.segments) {
      for (const MeasuredTone& tone : segment.tones) weakest = std::min(weakest, tone.snr_db);
    }
    return weakest;
  }

  // The share of the key's first tone lost at its start, beyond what measuring its edge may
  // miss (kMaxSwitchErrorSeconds).
  double CutShare(const Candidate& c) const {
    const double expected = c.shape->samples.front() / rate;
    const double heard = c.call.segments.front().seconds;
    return std::max(expected - heard - kMaxSwitchErrorSeconds, 0.0) / expected;
  }

  // The chosen call's margins over each rival reading (see call_confidence.hpp): over the best
  // reading of the group without it, less the keys that differ from it by a clock error only,
  // which ClockMargin weighs by the tones' frequencies.
  double Confidence(const std::vector<Candidate>& group, std::size_t i,
                    const std::vector<bool>& usable, double best, double overlap) {
    const Candidate& c = group[i];
    std::vector<bool> others = usable;
    for (std::size_t j = 0; j < group.size(); ++j) {
      if (j == i || (others[j] && ClockRival(c, group[j]))) others[j] = false;
    }
    const double without = BestJoinedReading(group, others, overlap, nullptr);
    const double over_readings = std::clamp((best - without) / c.evidence, 0.0, 1.0);
    const double allowed_cut = c.shape->tones.size() > 1 ? kMaxCutShare : kMaxSingleToneCutShare;
    std::vector<ToneEvidence> measured = c.tones;
    std::size_t k = 0;
    for (const MeasuredSegment& segment : c.call.segments) {
      for (const MeasuredTone& tone : segment.tones) measured.at(k++).snr_db = tone.snr_db;
    }
    double heard = 1;
    for (const SegmentFit& fit : c.segments) heard = std::min(heard, fit.heard_share);
    return over_readings *
           ClockMargin(measured, c.drift, RivalsOf(*c.shape).tones, kMaxCommonError, rate) *
           SnrMargin(WeakestSnrDb(c.call)) * HeardMargin(heard, kLeastHiddenPresentShare) *
           CutMargin(CutShare(c), allowed_cut);
  }

  // Names the group's calls; with `forgotten`, only those that begin by then, and returns the
  // calls still to be decided, less those that overlap a call named.
  std::vector<Candidate> Decide(std::vector<Candidate>& group, std::optional<double> forgotten) {
    const std::vector<bool> lonely = WithoutTheirNeighbours(group);
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (!lonely[i]) Measure(group[i]);
    }
    const auto open = [&](std::size_t i) { return !lonely[i] && group[i].usable; };
    // Of two keys of one shape over the same stretch, one whose tones fit one clock clearly
    // worse is no reading at all.
    std::vector<bool> worse(group.size(), false);
    for (std::size_t a = 0; a < group.size(); ++a) {
      for (std::size_t b = 0; b < group.size(); ++b) {
        if (a == b || !open(a) || !open(b)) continue;
        if (!SameShape(*group[a].shape, *group[b].shape)) continue;
        if (Overlap(group[a], group[b]) < 0.5 * (group[a].end - group[a].start)) continue;
        if (FitsClearlyWorse(group[b].deviation, group[a].deviation) &&
            FitsClearlyWorse(group[b].deviation_without_drift, group[a].deviation_without_drift)) {
          worse[b] = true;
        }
      }
    }
    for (std::size_t i = 0; i < group.size(); ++i) group[i].usable = group[i].usable && !worse[i];
    const double overlap = kOverlapSeconds * rate;
    std::vector<bool> usable(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) usable[i] = open(i);
    std::vector<std::size_t> chosen;
    const double best = BestJoinedReading(group, usable, overlap, &chosen);
    std::sort(chosen.begin(), chosen.end(),
              [&](std::size_t a, std::size_t b) { return group[a].start < group[b].start; });
    std::vector<std::size_t> named;
    for (const std::size_t i : chosen) {
      if (forgotten && group[i].start > *forgotten) continue;
      SetSnrs(group[i]);
      group[i].call.confidence = Confidence(group, i, usable, best, overlap);
      if (group[i].call.confidence < min_confidence) continue;
      named.push_back(i);
      out->push_back(group[i].call);
    }
    std::vector<Candidate> left;
    if (!forgotten) return left;
    for (const std::size_t i : named) named_until = std::max(named_until, group[i].end);
    for (Candidate& c : group) {
      const bool clashes = std::any_of(named.begin(), named.end(), [&](std::size_t i) {
        return &group[i] != &c && Overlap(c, group[i]) > overlap;
      });
      if (c.start <= *forgotten || clashes) continue;
      c.call_before_named =
          c.call_before_named || std::any_of(named.begin(), named.end(),
                                             [&](std::size_t i) { return Joined(group[i], c); });
      left.push_back(std::move(c));
    }
    return left;
  }

  // Samples still to come before the frame after the last one seen is complete.
  std::size_t ToNextFrameEnd() const {
    return static_cast<std::size_t>(frames_seen * hop + length - samples_seen);
  }

  void Take(std::span<const float> input) {
    for (const float s : input) {
      samples[Slot(samples_seen, static_cast<std::int64_t>(samples.size()))] = s;
      ++samples_seen;
    }
  }
};

Decoder::Decoder(double sample_rate, std::optional<std::int32_t> mode, double min_confidence)
    : decimator_(sample_rate),
      state_(std::make_unique<State>(decimator_.OutputRate(), mode, min_confidence)) {}

Decoder::~Decoder() = default;

std::vector<DecodedCall> Decoder::Feed(std::span<const float> samples) {
  decimated_.clear();
  decimator_.Feed(samples, decimated_);
  return FeedDecimated(decimated_);
}

std::vector<DecodedCall> Decoder::FeedDecimated(std::span<const float> samples) {
  std::vector<DecodedCall> calls;
  state_->out = &calls;
  // In pieces that end where the stream's next frame ends, so that a frame sees the recorded
  // input up to its own end and no further, wherever the caller's blocks end.
  while (!samples.empty()) {
    const auto part = samples.first(std::min(state_->ToNextFrameEnd(), samples.size()));
    samples = samples.subspan(part.size());
    state_->Take(part);
    state_->detector.Feed(part, [&](std::int64_t index, std::span<const float> frame,
                                    float loudest) { state_->TakeFrame(index, frame, loudest); });
  }
  state_->out = nullptr;
  return calls;
}

std::vector<DecodedCall> Decoder::Finish() {
  decimated_.clear();
  decimator_.Finish(decimated_);
  // Then silence, for the guard frames after the input's last call.
  decimated_.resize(
      decimated_.size() +
          static_cast<std::size_t>(state_->length + (state_->LastGuardOffset() + 2) * state_->hop),
      0.0f);
  std::vector<DecodedCall> calls = FeedDecimated(decimated_);
  state_->out = &calls;
  state_->DecideWhatIsDone(true);
  state_->out = nullptr;
  return calls;
}

}  // namespace lunt
