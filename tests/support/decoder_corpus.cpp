// SPDX-License-Identifier: MIT
#include "decoder_corpus.hpp"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "expected_signals.hpp"
#include "render.hpp"

namespace lunt::test {
namespace {

// A call found within this of where one was sent is taken to be that one.
constexpr double kStartTolerance = 0.1;
constexpr double kGapBetweenKeys = 0.3;

// One biquad section (direct form I), coefficients after the audio EQ cookbook.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

Biquad Section(bool high_pass, double hz, double q, double rate) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = high_pass ? (1 + c) / 2 : (1 - c) / 2;
  const double b1 = high_pass ? -(1 + c) : 1 - c;
  return {b0 / a0, b1 / a0, b0 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// G.711 mu-law, as a telephone codec does it.
std::uint8_t MuLawEncode(std::int16_t sample) {
  constexpr int kBias = 0x84;
  constexpr int kClip = 32635;
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  s = std::min(s, kClip) + kBias;
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t MuLawDecode(std::uint8_t code) {
  const int u = ~code & 0xFF;
  const int exponent = (u >> 4) & 0x07;
  const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
  return static_cast<std::int16_t>((u & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

double MeanSquare(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// One key with its leading silence, put through the condition at 8000 Hz.
std::vector<double> Piece(const Condition& c, const CorpusKey& key, double silence, double trailing,
                          std::mt19937& random) {
  double detune = c.detune_percent;
  if (c.random_detune) detune = std::uniform_real_distribution<double>(-detune, detune)(random);
  double level = c.level_dbfs;
  if (c.random_level_from) {
    level = std::uniform_real_distribution<double>(*c.random_level_from, level)(random);
  }
  const std::vector<std::int16_t> signal = RenderSamples(key.mode, key.listing.key, detune, level);
  std::vector<double> piece(static_cast<std::size_t>(std::lround(silence * 8000)), 0.0);
  piece.insert(piece.end(), signal.begin(), signal.end());
  piece.resize(piece.size() + static_cast<std::size_t>(std::lround(trailing * 8000)), 0.0);
  if (c.telephone) {
    TelephoneChannel(piece, 8000);
    MuLawRoundTrip(piece);
  }
  if (c.snr_db) AddWhiteNoise(piece, MeanSquare(signal) / std::pow(10.0, *c.snr_db / 10), random);
  return piece;
}

}  // namespace

Tally& Tally::operator+=(const Tally& other) {
  right += other.right;
  wrong += other.wrong;
  missed += other.missed;
  false_calls += other.false_calls;
  faults.insert(faults.end(), other.faults.begin(), other.faults.end());
  return *this;
}

Condition AllImpairments(std::string name, double rate) {
  Condition c;
  c.name = std::move(name);
  c.detune_percent = 1.5;
  c.random_detune = true;
  c.level_dbfs = 0;
  c.random_level_from = -40;
  c.snr_db = 10;
  c.telephone = true;
  c.rate = rate;
  c.leading_silence_from = 0.1;
  c.leading_silence_to = 2;
  c.back_to_back = true;
  return c;
}

std::vector<CorpusKey> AllKeys() {
  std::vector<CorpusKey> keys;
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (KeyListing& listing : KeysOfMode(mode)) keys.push_back({mode, std::move(listing)});
  }
  return keys;
}

std::vector<float> ToFloat(const std::vector<std::int16_t>& samples) {
  std::vector<float> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(),
                 [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
  return out;
}

std::vector<std::int16_t> RenderSamples(std::int32_t mode, const Key& key, double detune_percent,
                                        double level_dbfs) {
  // The nominal single tone is 0.75 of full scale, -2.5 dBFS.
  const double nominal_dbfs = 20 * std::log10(0.75);
  const SignalShaping shaping{1.0 + detune_percent / 100.0,
                              std::pow(10.0, (level_dbfs - nominal_dbfs) / 20.0)};
  return FromBytes(RenderKey(mode, key, shaping));
}

void AddWhiteNoise(std::vector<double>& samples, double power, std::mt19937& random) {
  std::normal_distribution<double> noise(0.0, std::sqrt(power));
  for (double& s : samples) s += noise(random);
}

void TelephoneChannel(std::vector<double>& samples, double rate) {
  // Fourth-order Butterworth high-pass at 300 Hz and low-pass at 3400 Hz: two sections each.
  std::vector<Biquad> sections = {
      Section(true, 300, 0.5412, rate), Section(true, 300, 1.3066, rate),
      Section(false, 3400, 0.5412, rate), Section(false, 3400, 1.3066, rate)};
  for (double& s : samples) {
    for (Biquad& b : sections) s = b.Step(s);
  }
}

void MuLawRoundTrip(std::vector<double>& samples) {
  for (double& s : samples) {
    const auto q = static_cast<std::int16_t>(std::clamp(std::lround(s), -32768L, 32767L));
    s = MuLawDecode(MuLawEncode(q));
  }
}

std::vector<double> Resampled(const std::vector<double>& samples, double from, double to) {
  std::vector<float> in(samples.begin(), samples.end());
  for (float& s : in) s /= 32768.0f;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(in.size() * to / from)) + 16);
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = static_cast<long>(in.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = to / from;
  if (const int e = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1); e != 0) {
    throw std::runtime_error(src_strerror(e));
  }
  std::vector<double> result(static_cast<std::size_t>(data.output_frames_gen));
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = out[i] * 32768.0;
  return result;
}

std::vector<std::int16_t> Quantised(const std::vector<double>& samples) {
  std::vector<std::int16_t> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(), [](double s) {
    return static_cast<std::int16_t>(std::clamp(std::lround(s), -32768L, 32767L));
  });
  return out;
}

std::vector<DecodedCall> DecodeAll(const std::vector<std::int16_t>& samples, double rate,
                                   std::optional<std::int32_t> mode) {
  Decoder decoder(rate, mode);
  const std::vector<float> input = ToFloat(samples);
  std::vector<DecodedCall> calls;
  // In blocks, as a file or a device delivers them.
  constexpr std::size_t kBlock = 4096;
  for (std::size_t at = 0; at < input.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, input.size() - at);
    for (DecodedCall& c : decoder.Feed(std::span(input).subspan(at, n)))
      calls.push_back(std::move(c));
  }
  for (DecodedCall& c : decoder.Finish()) calls.push_back(std::move(c));
  return calls;
}

Tally Compare(const std::vector<SentCall>& sent, const std::vector<DecodedCall>& found) {
  Tally tally;
  std::vector<bool> used(found.size(), false);
  for (const SentCall& s : sent) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (!used[i] && std::abs(found[i].start_seconds - s.start_seconds) <= kStartTolerance) {
        match = i;
        break;
      }
    }
    const std::string what = std::to_string(s.mode) + " " + s.name;
    if (!match) {
      ++tally.missed;
      tally.faults.push_back("missed " + what);
      continue;
    }
    used[*match] = true;
    const DecodedCall& call = found[*match];
    const auto& modes = call.signal.modes;
    if (call.signal.listing.name == s.name &&
        std::find(modes.begin(), modes.end(), s.mode) != modes.end()) {
      ++tally.right;
    } else {
      ++tally.wrong;
      tally.faults.push_back("wrong " + what + " as " + std::to_string(modes.front()) + " " +
                             call.signal.listing.name);
    }
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (used[i]) continue;
    ++tally.false_calls;
    tally.faults.push_back("false " + found[i].signal.listing.name + " at " +
                           std::to_string(found[i].start_seconds));
  }
  return tally;
}

CorpusStream BackToBack(const Condition& c, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<CorpusKey> keys = AllKeys();
  std::uniform_real_distribution<double> silence(c.leading_silence_from, c.leading_silence_to);
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<double> stream;
  CorpusStream corpus;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const double lead = i == 0 ? silence(random) : kGapBetweenKeys;
    const std::vector<double> piece = Piece(c, keys[i], lead, 0, random);
    corpus.sent.push_back(
        {keys[i].mode, keys[i].listing.name, static_cast<double>(stream.size()) / 8000 + lead});
    stream.insert(stream.end(), piece.begin(), piece.end());
  }
  stream.resize(stream.size() + 8000 / 2, 0.0);
  if (c.rate != 8000) stream = Resampled(stream, 8000, c.rate);
  corpus.samples = Quantised(stream);
  corpus.rate = c.rate;
  return corpus;
}

Tally RunCondition(const Condition& c, std::uint32_t seed) {
  if (c.back_to_back) {
    const CorpusStream corpus = BackToBack(c, seed);
    return Compare(corpus.sent, DecodeAll(corpus.samples, corpus.rate));
  }
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> silence(c.leading_silence_from, c.leading_silence_to);
  Tally tally;
  for (const CorpusKey& key : AllKeys()) {
    const double lead = silence(random);
    std::vector<double> samples = Piece(c, key, lead, 0.5, random);
    if (c.rate != 8000) samples = Resampled(samples, 8000, c.rate);
    tally += Compare({{key.mode, key.listing.name, lead}}, DecodeAll(Quantised(samples), c.rate));
  }
  return tally;
}

}  // namespace lunt::test
