// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "decoder.hpp"
#include "keys.hpp"

// The decoder's test corpus: every key rendered by the engine, then put through what lies
// between a sender and a receiver on a bench, and the tally of what the decoder made of it.
namespace lunt::test {

struct CorpusKey {
  std::int32_t mode = 0;
  KeyListing listing;
};
std::vector<CorpusKey> AllKeys();

// What happens to the signal on its way, in this order: shaped at the sender, a telephone
// channel (300-3400 Hz band-pass, 8-bit mu-law), white noise, resampled at the receiver.
struct Condition {
  std::string name;
  double detune_percent = 0;  // a fixed error; with `random_detune`, the largest either way
  bool random_detune = false;
  double level_dbfs = -2.5;  // of a single tone; pairs are 6 dB lower each (the nominal)
  std::optional<double> random_level_from;  // a level per key from here to level_dbfs
  std::optional<double> snr_db;
  bool telephone = false;
  double rate = 8000;
  double leading_silence_from = 0.3;  // seconds before each key, at random in this range
  double leading_silence_to = 0.3;
  bool back_to_back = false;  // one stream, 0.3 s between keys, in a shuffled order
  bool no_gap = false;        // with back_to_back: each key right after the one before
  // What a real channel adds, applied per key after the sender's shaping:
  double drift_percent = 0;               // the clock drifts linearly by this across the call
  double cut_start_seconds = 0;           // the call's first samples lost (a squelch opening late)
  std::optional<double> fading_depth_db;  // slow fading, this deep, at fading_hz
  double fading_hz = 0.5;
  bool tilt = false;              // a first-order low-pass at 1 kHz (-10 dB at 3100 Hz)
  std::optional<double> echo_ms;  // one echo at half the amplitude
  // An interfering tone relative to the call's level: steady (from == to) or sweeping from
  // `from` to `to` and back once a second.
  struct Interferer {
    double from_hz = 0;
    double to_hz = 0;
    double relative_db = 0;
  };
  std::optional<Interferer> interferer;
  std::optional<double> speech_db;  // signal-to-speech ratio of speech mixed in (espeak-ng)
  std::optional<double> pink_snr_db;
};

// A condition in a test's messages: its name, not its bytes.
inline void PrintTo(const Condition& condition, std::ostream* out) {
  *out << condition.name;
}

// Every impairment at once: a random detune within 1.5 % either way and a random level from -40
// to 0 dBFS per key, the telephone channel, noise at 10 dB SNR, resampled to `rate`, 0.1-2 s
// of silence first and the keys back to back.
Condition AllImpairments(std::string name, double rate);

// The channels a receiver's output brings, each at the levels a bench meets: interfering tones
// (steady and sweeping, below and at the call's level), speech, cut starts, fading, tilt and
// echo, clock error and drift, white and pink noise down to -6 dB SNR, calls without gaps.
std::vector<Condition> RealChannels();

struct SentCall {
  std::int32_t mode = 0;
  std::string name;
  double start_seconds = 0;
};

struct Tally {
  std::int32_t right = 0;
  std::int32_t wrong = 0;           // a call found where one was sent, but not that key
  std::int32_t missed = 0;          // sent, nothing found there
  std::int32_t false_calls = 0;     // found where nothing was sent
  std::vector<std::string> faults;  // what went wrong, for the test's message
  // Each call found, with its confidence: the sent key at its time, or not.
  struct Judged {
    double confidence = 0;
    bool right = false;
  };
  std::vector<Judged> judged;
  Tally& operator+=(const Tally& other);
};

// 16-bit samples (as files hold them) to the decoder's scale.
std::vector<float> ToFloat(const std::vector<std::int16_t>& samples);
std::vector<std::int16_t> RenderSamples(std::int32_t mode, const Key& key, double detune_percent,
                                        double level_dbfs);

// The impairments, each on its own.
void AddWhiteNoise(std::vector<double>& samples, double power, std::mt19937& random);
void TelephoneChannel(std::vector<double>& samples, double rate);
void MuLawRoundTrip(std::vector<double>& samples);
std::vector<double> Resampled(const std::vector<double>& samples, double from, double to);
std::vector<std::int16_t> Quantised(const std::vector<double>& samples);
// Speech at 8000 Hz (1.0: full scale), spoken by espeak-ng once per process; at least `seconds`
// long (repeated as needed).
std::vector<double> Speech(double seconds);
// Pink noise of this mean square (Paul Kellet's filter of white noise).
std::vector<double> PinkNoise(std::size_t samples, double power, std::mt19937& random);

// At least `seconds` of tones outside the plans (at 8000 Hz, 16-bit scale), timed as the plans'
// keys are: pairs of each plan's lengths, runs of seven, long single tones, an off-plan tone
// with the 3100 Hz pilot, 0.3 s apart.
std::vector<double> OffPlanTones(double seconds, std::mt19937& random);

// Every call the decoder finds in the samples (1.0: full scale), fed in blocks as a file or a
// device delivers them; the 16-bit form takes them at their scale.
std::vector<DecodedCall> DecodeAll(std::span<const float> samples, double rate,
                                   std::optional<std::int32_t> mode = std::nullopt,
                                   double min_confidence = kDefaultMinConfidence);
std::vector<DecodedCall> DecodeAll(const std::vector<std::int16_t>& samples, double rate,
                                   std::optional<std::int32_t> mode = std::nullopt,
                                   double min_confidence = kDefaultMinConfidence);
// Where a call was heard and what it measured, for a message.
std::string Described(const DecodedCall& call);
// Which decoded calls match which sent ones: the same start to within a tenth of a second.
Tally Compare(const std::vector<SentCall>& sent, const std::vector<DecodedCall>& found);

// All 219 keys through the condition, one after another 0.3 s apart in a shuffled order.
struct CorpusStream {
  std::vector<std::int16_t> samples;
  double rate = 8000;
  std::vector<SentCall> sent;
};
CorpusStream BackToBack(const Condition& condition, std::uint32_t seed);

// Runs the whole corpus (all 219 keys) through the condition.
Tally RunCondition(const Condition& condition, std::uint32_t seed,
                   double min_confidence = kDefaultMinConfidence);

}  // namespace lunt::test
