// SPDX-License-Identifier: MIT
#include "tone_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lunt {
namespace {

// Frames in a row that must agree before a segment starts: three frames (about 50 ms) span the
// frames that straddle a change of tone, and the shortest tone of the plans holds six.
constexpr std::int32_t kFramesToStart = 3;
// Frames without the tone that a segment bridges: a noise burst or a dropout of up to 50 ms.
constexpr std::int64_t kMaxDropFrames = 3;
// A frame's tone belongs to a segment's tone within this: the closest tones that follow one
// another in a call are 2.0 % apart (1649 and 1683 Hz), while one frame measures a tone under
// noise at 10 dB SNR to within about 0.1 %.
constexpr double kSameToneTolerance = 0.008;
// A segment's edge is where its level has fallen to half: the frame centred on the edge of a
// tone holds half of it.
constexpr double kEdgeEnergyRatio = 0.5;
// Shorter than this is a click or a burst of noise, not a tone (the plans' shortest is 100 ms).
constexpr std::int32_t kMinSegmentFrames = 3;
// Frames kept per segment: the plans' longest tone (5 s) with room to spare; a longer tone
// is still timed, from its first and last frames.
constexpr std::size_t kMaxStoredFrames = 640;
// Frequencies of a segment are averaged over frames within this of their median.
constexpr double kOutlierTolerance = 0.003;
// A frame with less or more than this share of a tone's level does not place its edge.
constexpr double kMinEdgeShare = 0.1;
// The plans send one tone or two together.
constexpr std::size_t kMaxTones = 2;

bool SameTone(double a, double b) {
  return std::abs(a - b) <= kSameToneTolerance * b;
}

// The slot a frame tone belongs to, if any.
std::optional<std::size_t> SlotOf(const std::vector<ToneTracker::Slot>& slots, double hz) {
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (slots[s].count > 0 && SameTone(hz, slots[s].Hz())) return s;
  }
  return std::nullopt;
}

// The smaller of the two tone sets lies within the larger: a pair with one tone missed in
// this frame, or one tone with a passing second peak, still continues.
bool Agrees(const std::vector<ToneTracker::Slot>& slots, const std::vector<FrameTone>& tones) {
  if (tones.empty()) return false;
  std::size_t matched = 0;
  for (const FrameTone& t : tones) matched += SlotOf(slots, t.hz).has_value() ? 1 : 0;
  return matched == std::min(slots.size(), tones.size());
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double MeanNearMedian(const std::vector<double>& values) {
  const double median = Median(values);
  double sum = 0;
  std::int32_t n = 0;
  for (const double v : values) {
    if (std::abs(v - median) <= kOutlierTolerance * median) {
      sum += v;
      ++n;
    }
  }
  return n > 0 ? sum / n : median;
}

double FrameEnergy(const ToneTracker::FrameRecord& record) {
  double e = 0;
  for (const FrameTone& t : record.tones) e += t.amplitude * t.amplitude;
  return e;
}

// Keeps the tones present in at least half of the track's frames: the first frame of a tone
// can show a passing second peak, a frame at a change of tone shows both.
void KeepCommonTones(ToneTracker::Track& track) {
  std::vector<std::size_t> kept;
  for (std::size_t s = 0; s < track.slots.size(); ++s) {
    const auto present =
        std::count_if(track.frames.begin(), track.frames.end(),
                      [s](const ToneTracker::FrameRecord& r) { return r.tones[s].amplitude > 0; });
    if (2 * static_cast<std::size_t>(present) >= track.frames.size()) kept.push_back(s);
  }
  std::vector<ToneTracker::Slot> slots;
  for (const std::size_t s : kept) slots.push_back(track.slots[s]);
  track.slots = std::move(slots);
  for (ToneTracker::FrameRecord& r : track.frames) {
    std::vector<FrameTone> tones;
    for (const std::size_t s : kept) tones.push_back(r.tones[s]);
    r.tones = std::move(tones);
  }
}

// The share of a Hann window's weight after the point x (0..1 of its length) is
// 1 - x + sin(2 pi x) / 2 pi; this returns x for a share.
double WeightAfterInverse(double share) {
  double low = 0;
  double high = 1;
  for (int i = 0; i < 40; ++i) {
    const double x = (low + high) / 2;
    const double after = 1 - x + std::sin(2 * std::numbers::pi * x) / (2 * std::numbers::pi);
    (after > share ? low : high) = x;
  }
  return (low + high) / 2;
}

// Of frames[from, to), the one whose level is nearest to half the segment's, if one is clearly
// partial (a whole or an almost empty frame does not place an edge).
std::optional<std::size_t> NearestToHalf(const std::vector<ToneTracker::FrameRecord>& frames,
                                         std::size_t from, std::size_t to, double level) {
  std::optional<std::size_t> nearest;
  double distance = 1;
  for (std::size_t i = from; i < to; ++i) {
    const double ratio = std::sqrt(FrameEnergy(frames[i])) / level;
    if (ratio < kMinEdgeShare || ratio > 1 - kMinEdgeShare) continue;
    if (std::abs(ratio - 0.5) < distance) {
      distance = std::abs(ratio - 0.5);
      nearest = i;
    }
  }
  return nearest;
}

}  // namespace

ToneTracker::ToneTracker(double hop_seconds, double frame_seconds)
    : hop_seconds_(hop_seconds), frame_seconds_(frame_seconds) {}

bool ToneTracker::Busy() const {
  return open_.has_value() || candidate_.has_value();
}

void ToneTracker::Append(Track& track, const SpectralFrame& frame, bool new_tones) const {
  track.last_index = frame.index;
  FrameRecord record{frame.index, std::vector<FrameTone>(track.slots.size())};
  for (const FrameTone& t : frame.tones) {
    auto slot = SlotOf(track.slots, t.hz);
    if (!slot && new_tones && track.slots.size() < kMaxTones) {
      slot = track.slots.size();
      track.slots.emplace_back();
      for (FrameRecord& r : track.frames) r.tones.emplace_back();
      record.tones.emplace_back();
    }
    if (!slot || record.tones[*slot].amplitude > 0) continue;
    record.tones[*slot] = t;
    track.slots[*slot].sum_hz += t.hz;
    ++track.slots[*slot].count;
  }
  if (track.frames.size() < kMaxStoredFrames) track.frames.push_back(std::move(record));
}

std::optional<MeasuredSegment> ToneTracker::Take(const SpectralFrame& frame) {
  if (frame.index == 0) first_centre_ = frame.centre_seconds;
  std::optional<MeasuredSegment> ended;
  if (open_ && Agrees(open_->slots, frame.tones)) {
    Append(*open_, frame, false);
    candidate_.reset();
    return ended;
  }
  if (frame.tones.empty()) {
    candidate_.reset();
  } else if (candidate_ && Agrees(candidate_->slots, frame.tones)) {
    Append(*candidate_, frame, true);
  } else {
    candidate_ = Track{};
    candidate_->first_index = frame.index;
    Append(*candidate_, frame, true);
  }
  if (candidate_ && candidate_->frames.size() >= static_cast<std::size_t>(kFramesToStart)) {
    ended = Close();
    KeepCommonTones(*candidate_);
    // Straight after another tone: the edge between them is where that one ended.
    if (ended && candidate_->first_index - last_closed_index_ <= 2) {
      candidate_->start_seconds = ended->EndSeconds();
    }
    open_ = std::move(candidate_);
    candidate_.reset();
  } else if (open_ && frame.index - open_->last_index > kMaxDropFrames) {
    ended = Close();
  }
  return ended;
}

std::optional<MeasuredSegment> ToneTracker::Finish() {
  candidate_.reset();
  return Close();
}

double ToneTracker::CentreOf(std::int64_t index) const {
  return first_centre_ + static_cast<double>(index) * hop_seconds_;
}

// Where the tone begins: from the frame nearest to holding half of it, since the share of a
// window's weight that lies after a point is known; halfway between frames if none is near.
double ToneTracker::LeadingEdge(const std::vector<FrameRecord>& frames, std::size_t begin,
                                double level) const {
  const std::size_t last = std::min(begin + 1, frames.size() - 1);
  const auto nearest = NearestToHalf(frames, 0, last + 1, level);
  if (!nearest) {
    // A tone already sounding when the input began starts with it.
    if (frames[begin].index == 0) return 0;
    return CentreOf(frames[begin].index) - hop_seconds_ / 2;
  }
  const double ratio = std::sqrt(FrameEnergy(frames[*nearest])) / level;
  return CentreOf(frames[*nearest].index) - frame_seconds_ / 2 +
         WeightAfterInverse(ratio) * frame_seconds_;
}

double ToneTracker::TrailingEdge(const std::vector<FrameRecord>& frames, std::size_t end,
                                 double level) const {
  const std::size_t first = end >= 2 ? end - 2 : 0;
  const auto nearest = NearestToHalf(frames, first, frames.size(), level);
  if (!nearest) return CentreOf(frames[end - 1].index) + hop_seconds_ / 2;
  const double ratio = std::sqrt(FrameEnergy(frames[*nearest])) / level;
  return CentreOf(frames[*nearest].index) - frame_seconds_ / 2 +
         (1.0 - WeightAfterInverse(ratio)) * frame_seconds_;
}

std::optional<MeasuredSegment> ToneTracker::Close() {
  if (!open_) return std::nullopt;
  Track track = std::move(*open_);
  open_.reset();
  last_closed_index_ = track.last_index;
  KeepCommonTones(track);
  std::vector<FrameRecord>& frames = track.frames;
  const std::size_t kept = track.slots.size();
  std::vector<double> energies;
  for (const FrameRecord& r : frames) energies.push_back(FrameEnergy(r));
  const double reference = Median(energies);
  std::size_t begin = 0;
  std::size_t end = frames.size();
  while (begin < end && FrameEnergy(frames[begin]) < kEdgeEnergyRatio * reference) ++begin;
  const bool whole = track.last_index == frames.back().index;
  while (whole && end > begin && FrameEnergy(frames[end - 1]) < kEdgeEnergyRatio * reference) {
    --end;
  }
  if (kept == 0 || end - begin < static_cast<std::size_t>(kMinSegmentFrames)) {
    return std::nullopt;
  }
  const double level = std::sqrt(reference);
  MeasuredSegment segment;
  segment.start_seconds =
      track.start_seconds ? *track.start_seconds : LeadingEdge(frames, begin, level);
  const double end_seconds =
      whole ? TrailingEdge(frames, end, level) : CentreOf(track.last_index) + hop_seconds_ / 2;
  segment.seconds = end_seconds - segment.start_seconds;
  // The frames next to an edge also hold some of what came before or after, and a frame's phase
  // measure spans it and the frame before.
  const bool long_enough = end - begin >= 5;
  const std::size_t inner_begin = long_enough ? begin + 2 : begin;
  const std::size_t inner_end = long_enough ? end - 1 : end;
  for (std::size_t t = 0; t < kept; ++t) {
    std::vector<double> phase_hz;
    std::vector<double> any_hz;
    std::vector<double> amplitudes;
    for (std::size_t i = inner_begin; i < inner_end; ++i) {
      const FrameTone& tone = frames[i].tones[t];
      if (tone.amplitude <= 0) continue;
      (tone.from_phase ? phase_hz : any_hz).push_back(tone.hz);
      amplitudes.push_back(tone.amplitude);
    }
    const double hz = !phase_hz.empty() ? MeanNearMedian(phase_hz)
                      : !any_hz.empty() ? MeanNearMedian(any_hz)
                                        : track.slots[t].Hz();
    const double amplitude = Median(amplitudes);
    segment.tones.push_back({hz, amplitude > 0 ? 20.0 * std::log10(amplitude) : -120.0});
  }
  std::sort(segment.tones.begin(), segment.tones.end(),
            [](const MeasuredTone& a, const MeasuredTone& b) { return a.hz < b.hz; });
  return segment;
}

}  // namespace lunt
