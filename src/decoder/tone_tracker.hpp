// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame_analyser.hpp"

namespace lunt {

struct MeasuredTone {
  double hz = 0;
  double dbfs = 0;  // a full-scale sine is 0 dBFS
};

// A stretch of steady tone (one tone, or two sounding together) as measured.
struct MeasuredSegment {
  double start_seconds = 0;
  double seconds = 0;
  std::vector<MeasuredTone> tones;  // by rising frequency
  double EndSeconds() const { return start_seconds + seconds; }
};

// Turns frames into segments: a segment starts once a few frames in a row agree on a tone set,
// lasts while frames keep agreeing (bridging a short dropout) and ends when another tone set
// takes over or the tone is gone. Its edges are placed where its level falls to half.
class ToneTracker {
 public:
  ToneTracker(double hop_seconds, double frame_seconds);

  // Takes the next frame; returns the segment that ended with it, if any.
  std::optional<MeasuredSegment> Take(const SpectralFrame& frame);
  // Ends the input: returns the segment still open, if any.
  std::optional<MeasuredSegment> Finish();
  // A segment is open or about to start.
  bool Busy() const;

  struct Slot {  // a tone of the track: the frequencies its frames measured
    double sum_hz = 0;
    std::int32_t count = 0;
    double Hz() const { return sum_hz / count; }
  };
  struct FrameRecord {
    std::int64_t index = 0;
    std::vector<FrameTone> tones;  // one per slot of the segment; amplitude 0 when absent
  };
  struct Track {
    std::vector<Slot> slots;
    std::vector<FrameRecord> frames;
    std::int64_t first_index = 0;
    std::int64_t last_index = 0;
    std::optional<double> start_seconds;  // known from the tone before
  };

 private:
  std::optional<MeasuredSegment> Close();
  double CentreOf(std::int64_t index) const;
  double LeadingEdge(const std::vector<FrameRecord>& frames, std::size_t begin, double level) const;
  double TrailingEdge(const std::vector<FrameRecord>& frames, std::size_t end, double level) const;
  // new_tones: a tone of the frame that the track lacks becomes one of its tones.
  void Append(Track& track, const SpectralFrame& frame, bool new_tones) const;

  double hop_seconds_;
  double frame_seconds_;
  double first_centre_ = 0;
  std::int64_t last_closed_index_ = -10;
  std::optional<Track> open_;
  std::optional<Track> candidate_;
};

}  // namespace lunt
