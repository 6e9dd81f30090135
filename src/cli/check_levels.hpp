// SPDX-License-Identifier: MIT
#pragma once
// Spectra of captured audio for check: the noise beside known tones, and spectrogram pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lunt::cli {

// The band a radio's audio channel passes; the noise is measured over it.
inline constexpr double kChannelLowHz = 300;
inline constexpr double kChannelHighHz = 3400;

// A stretch known to hold these tones (and noise).
struct ToneStretch {
  std::span<const float> samples;
  std::vector<double> hz;
};

// Each tone's power over the noise power in the channel band (the tones left out), in dB, from
// averaged Blackman-Harris spectra, one per stretch; nothing for a stretch too short for a frame.
//
// This is the path's SNR in the band a radio's audio channel passes, not the decoder's per-tone
// snr_db, which counts all the noise below 4 kHz (the hum and hiss outside the channel band too;
// white noise reads 1.1 dB lower there) over at most a segment's middle quarter second. Read
// from the bins beside the tones, the noise of a clean path stays at the 16-bit floor, some 90 dB
// down.
struct ChannelSnr {
  std::vector<double> tone_db;
  double tones_power = 0;  // 0.5: a full-scale sine; all tones together
  double noise_power = 0;  // in the channel band
};
std::vector<std::optional<ChannelSnr>> MeasureChannelSnr(std::span<const ToneStretch> stretches,
                                                         double sample_rate);
// All stretches together: their tones' power over their noise's, in dB; nothing when none was
// measured.
std::optional<double> OverallChannelSnrDb(std::span<const std::optional<ChannelSnr>> measured);

// Spectrogram levels: `columns` × `rows` in dB against a full-scale sine, row 0 the highest
// frequency (`top_hz`), row rows-1 0 Hz, column c centred at the c-th of `columns` equal steps
// across the samples.
std::vector<float> SpectrogramDb(std::span<const float> samples, double sample_rate,
                                 std::size_t columns, std::size_t rows, double top_hz);

}  // namespace lunt::cli
