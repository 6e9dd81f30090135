// SPDX-License-Identifier: MIT
#include "decoder_corpus.hpp"

#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "expected_signals.hpp"
#include "render.hpp"

namespace lunt::test {
namespace {

// A call found within this of where one was sent is taken to be that one.
constexpr double kStartTolerance = 0.1;
// Seconds of silence ahead of each key after the first in a back-to-back stream, unless the
// condition sets no_gap.
constexpr double kGapBetweenKeys = 0.3;
// How long an interferer sounds before and after each call: longer than any key's tone.
constexpr double kInterfererSeconds = 6;

// A steady interferer has been there long before the call and goes on after it.
double InterfererLead(const Condition& c) {
  // Piece puts this lead on both sides of the call, and BackToBack and RunCondition add it to the
  // start time they expect. All three must use the same value, or the expected starts would be
  // seconds away and Compare would match nothing.
  return c.interferer ? kInterfererSeconds : 0;
}

// One biquad section (direct form I), coefficients after the audio EQ cookbook.
struct Biquad {
  // The coefficients are already divided by a0, which is why a0 is not stored. The x and y fields
  // hold the last two inputs and outputs, so one object must serve one signal, fed in order.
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

// High-pass and low-pass share the denominator and differ in b0 and b1. In both b2 equals b0, so
// b0 / a0 appears twice in the result, which is listed in Biquad's field order; the filter memory
// keeps its zero defaults.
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
  // The clip limit plus the bias is 32767, so the top bit is at most 0x4000, where the search
  // starts. The bias also makes the value at least 0x84, so bit 0x80 or a higher one is set and
  // exponent 0 is a true match.
  s = std::min(s, kClip) + kBias;
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t MuLawDecode(std::uint8_t code) {
  const int u = ~code & 0xFF;
  const int exponent = (u >> 4) & 0x07;
  // 0x84 restores the leading one that the code leaves out (0x80) plus half a step (4), placing
  // the result in the middle of the range the code covers. The bias is taken off again below.
  const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
  return static_cast<std::int16_t>((u & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

double MeanSquare(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
  // An empty signal has power 0 rather than a division by zero.
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// The call's clock drifting linearly by `percent` from its start to its end: resampled at a
// sliding ratio, at 48 kHz so that linear interpolation adds nothing audible.
std::vector<double> Drifted(const std::vector<std::int16_t>& signal, double percent) {
  constexpr double kFine = 48000;
  const std::vector<double> fine =
      Resampled(std::vector<double>(signal.begin(), signal.end()), 8000, kFine);
  std::vector<double> out;
  const double n = static_cast<double>(fine.size());
  // Position in the input advances by 1 + drift * (t / T) per output sample.
  for (double at = 0; at + 1 < n;) {
    const auto i = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(i);
    out.push_back(fine[i] * (1 - f) + fine[i + 1] * f);
    // With percent 1 the step is 1 at the start, 1.005 halfway and nearly 1.01 at the end. Larger
    // steps mean fewer output samples, so the pitch rises and the call gets shorter; a negative
    // percent does the opposite. The loop stops one sample early because the interpolation reads
    // fine[i + 1].
    at += 1 + percent / 100 * at / n;
  }
  return Resampled(out, kFine, 8000);
}

// Slow fading: the gain swings by depth_db (in dB, a raised cosine) at `hz`, from a random phase.
void Fade(std::vector<double>& samples, double depth_db, double hz, std::mt19937& random) {
  const double phase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 8000;
    // The gain only cuts: with depth_db 20 it moves between 0 dB, a factor of 1, and -20 dB, a
    // factor of 0.1.
    const double db = -depth_db * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * hz * t + phase));
    samples[i] *= std::pow(10.0, db / 20);
  }
}

// A first-order low-pass at 1 kHz: the tilt of a channel that loses the highs.
void Tilt(std::vector<double>& samples) {
  // The weights (1 - a) and a add up to 1, so the lowest frequencies pass at full level while the
  // higher ones are reduced.
  const double a = std::exp(-2 * std::numbers::pi * 1000.0 / 8000);
  double y = 0;
  for (double& s : samples) {
    y = (1 - a) * s + a * y;
    s = y;
  }
}

void Echo(std::vector<double>& samples, double ms) {
  // 8000 samples a second are 8 per millisecond, so 5 ms is 40 samples.
  const auto delay = static_cast<std::size_t>(std::lround(ms * 8));
  // Works from the end backwards so that samples[i - delay] is still the original sample. Going
  // forwards would feed the echo into itself and give a train of echoes in place of a single one.
  // A signal no longer than the delay stays as it is.
  for (std::size_t i = samples.size(); i-- > delay;) samples[i] += 0.5 * samples[i - delay];
}

void AddInterferer(std::vector<double>& samples, const Condition::Interferer& tone, double power,
                   std::mt19937& random) {
  // A sine of amplitude A has a mean square of A * A / 2, so sqrt(2 * power) is as strong as the
  // call. relative_db then shifts it: -6 dB is about half that amplitude.
  const double amplitude = std::sqrt(2 * power) * std::pow(10.0, tone.relative_db / 20);
  double phase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
  const double start = std::uniform_real_distribution<double>(0, 1)(random);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = start + static_cast<double>(i) / 8000;
    const double sweep = std::abs(std::fmod(t, 1.0) * 2 - 1);  // 1 .. 0 .. 1 each second
    // Goes from from_hz up to to_hz and back once a second. A steady tone is the case where both
    // are equal.
    const double hz = tone.from_hz + (tone.to_hz - tone.from_hz) * (1 - sweep);
    // The phase is accumulated step by step because the frequency changes; computing it as hz * t
    // would make it jump during a sweep.
    phase += 2 * std::numbers::pi * hz / 8000;
    samples[i] += amplitude * std::sin(phase);
  }
}

void AddSpeech(std::vector<double>& samples, double signal_to_speech_db, double power,
               std::mt19937& random) {
  // Made once per process and shared by all later calls, since producing it runs an external
  // program.
  static const std::vector<double> speech = Speech(120);
  double speech_power = 0;
  for (const double s : speech) speech_power += s * s;
  speech_power /= static_cast<double>(speech.size());
  // Brings the speech's mean square to the call's power divided by the wanted ratio: at 6 dB it
  // gets about a quarter of the call's power.
  const double gain = std::sqrt(power / speech_power / std::pow(10.0, signal_to_speech_db / 10));
  // Starting at a random place, and wrapping round at the end, puts different words over different
  // calls.
  std::size_t at = std::uniform_int_distribution<std::size_t>(0, speech.size() - 1)(random);
  for (double& s : samples) {
    s += gain * speech[at];
    at = (at + 1) % speech.size();
  }
}

// One key with its leading silence, put through the condition at 8000 Hz.
std::vector<double> Piece(const Condition& c, const CorpusKey& key, double silence, double trailing,
                          std::mt19937& random) {
  // The random draws here and below come from one generator in a fixed order. Adding, dropping or
  // moving a draw changes everything that follows for the same seed.
  double detune = c.detune_percent;
  // With random_detune the percentage is a half-width: 1.5 means anything from -1.5 to +1.5.
  if (c.random_detune) detune = std::uniform_real_distribution<double>(-detune, detune)(random);
  double level = c.level_dbfs;
  if (c.random_level_from) {
    // level_dbfs becomes the upper end of the range and random_level_from the lower.
    level = std::uniform_real_distribution<double>(*c.random_level_from, level)(random);
  }
  const std::vector<std::int16_t> signal = RenderSamples(key.mode, key.listing.key, detune, level);
  // Measured on the rendered call alone, before the silence is added and the channel acts, so
  // padding does not dilute it. The interferer, speech and noise levels below all refer to this
  // value.
  const double power = MeanSquare(signal);
  std::vector<double> call = c.drift_percent != 0
                                 ? Drifted(signal, c.drift_percent)
                                 : std::vector<double>(signal.begin(), signal.end());
  const auto cut = std::min(call.size(), static_cast<std::size_t>(c.cut_start_seconds * 8000));
  // The lost start is blanked, not removed, so the rest of the call keeps its place. The callers
  // add cut_start_seconds to the expected start to match.
  std::fill(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(cut), 0.0);
  const double lead = InterfererLead(c);
  std::vector<double> piece(static_cast<std::size_t>(std::lround((lead + silence) * 8000)), 0.0);
  piece.insert(piece.end(), call.begin(), call.end());
  piece.resize(piece.size() + static_cast<std::size_t>(std::lround((trailing + lead) * 8000)), 0.0);
  // The order matters: fading, tilt, echo and the telephone act on the call alone. Interferer,
  // speech and noise are added afterwards, so they are neither filtered nor coded and keep the
  // level set against `power`.
  if (c.fading_depth_db) Fade(piece, *c.fading_depth_db, c.fading_hz, random);
  if (c.tilt) Tilt(piece);
  if (c.echo_ms) Echo(piece, *c.echo_ms);
  if (c.telephone) {
    TelephoneChannel(piece, 8000);
    MuLawRoundTrip(piece);
  }
  if (c.interferer) AddInterferer(piece, *c.interferer, power, random);
  if (c.speech_db) AddSpeech(piece, *c.speech_db, power, random);
  if (c.snr_db) AddWhiteNoise(piece, power / std::pow(10.0, *c.snr_db / 10), random);
  if (c.pink_snr_db) {
    const std::vector<double> pink =
        PinkNoise(piece.size(), power / std::pow(10.0, *c.pink_snr_db / 10), random);
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] += pink[i];
  }
  return piece;
}

}  // namespace

Tally& Tally::operator+=(const Tally& other) {
  right += other.right;
  wrong += other.wrong;
  missed += other.missed;
  false_calls += other.false_calls;
  faults.insert(faults.end(), other.faults.begin(), other.faults.end());
  judged.insert(judged.end(), other.judged.begin(), other.judged.end());
  return *this;
}

// As the result is back to back, the 0.1 to 2 s of silence is drawn once, ahead of the first key;
// the later keys follow after kGapBetweenKeys. Detuning and level are drawn anew for each key.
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

std::vector<Condition> RealChannels() {
  std::vector<Condition> all;
  // Every condition starts from the defaults at -20 dBFS, and `change` sets just the fields that
  // the name describes, so no setting carries over from the previous one.
  const auto add = [&](std::string name, auto change) {
    Condition c;
    c.name = std::move(name);
    // Low enough that a call with an interferer or noise as loud never clips.
    c.level_dbfs = -20;
    change(c);
    all.push_back(std::move(c));
  };
  for (const double db : {-6.0, 0.0}) {
    const std::string level = db == 0 ? "at the call's level" : "6 dB below";
    add("steady 1000 Hz, " + level, [&](Condition& c) { c.interferer = {{1000, 1000, db}}; });
    add("steady 2700 Hz, " + level, [&](Condition& c) { c.interferer = {{2700, 2700, db}}; });
    add("sweep 300-3400 Hz, " + level, [&](Condition& c) { c.interferer = {{300, 3400, db}}; });
  }
  for (const double db : {6.0, 0.0, -6.0}) {
    add("speech, " + std::to_string(static_cast<int>(db)) + " dB signal-to-speech",
        [&](Condition& c) { c.speech_db = db; });
  }
  add("first 120 ms lost", [](Condition& c) { c.cut_start_seconds = 0.12; });
  for (const double hz : {0.5, 1.0}) {
    add("fading 20 dB at " + std::string(hz == 1 ? "1" : "0.5") + " Hz", [&](Condition& c) {
      c.fading_depth_db = 20;
      c.fading_hz = hz;
    });
  }
  add("tilt (low-pass at 1 kHz)", [](Condition& c) { c.tilt = true; });
  add("echo 5 ms", [](Condition& c) { c.echo_ms = 5; });
  add("detuned -2.5 %", [](Condition& c) { c.detune_percent = -2.5; });
  add("detuned +2.5 %", [](Condition& c) { c.detune_percent = 2.5; });
  add("drifting +1 % over the call", [](Condition& c) { c.drift_percent = 1; });
  add("drifting -1 % over the call", [](Condition& c) { c.drift_percent = -1; });
  for (const double db : {1.0, 0.0, -3.0, -6.0}) {
    add("white noise, " + std::to_string(static_cast<int>(db)) + " dB SNR",
        [&](Condition& c) { c.snr_db = db; });
  }
  for (const double db : {0.0, -6.0}) {
    add("pink noise, " + std::to_string(static_cast<int>(db)) + " dB SNR",
        [&](Condition& c) { c.pink_snr_db = db; });
  }
  add("back to back, no gaps", [](Condition& c) {
    c.back_to_back = true;
    // BackToBack is the one that reads no_gap, so it needs back_to_back beside it.
    c.no_gap = true;
  });
  return all;
}

// A key is listed under each mode that has it, so the same key name can occur more than once; the
// mode tells the entries apart.
std::vector<CorpusKey> AllKeys() {
  std::vector<CorpusKey> keys;
  for (std::int32_t mode = 1; mode <= 4; ++mode) {
    for (KeyListing& listing : KeysOfMode(mode)) keys.push_back({mode, std::move(listing)});
  }
  return keys;
}

std::vector<float> ToFloat(const std::vector<std::int16_t>& samples) {
  std::vector<float> out(samples.size());
  // Dividing by 32768 maps the lowest sample to exactly -1 and the highest to just under 1.
  std::transform(samples.begin(), samples.end(), out.begin(),
                 [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
  return out;
}

std::vector<std::int16_t> RenderSamples(std::int32_t mode, const Key& key, double detune_percent,
                                        double level_dbfs) {
  // The nominal single tone is 0.75 of full scale, -2.5 dBFS.
  const double nominal_dbfs = 20 * std::log10(0.75);
  // The level factor is relative to the nominal tone: for -20 dBFS it is 10 ^ ((-20 + 2.5) / 20),
  // about 0.133, and for 0 dBFS about 1.333. A detune of 1.5 gives a frequency factor of 1.015.
  const SignalShaping shaping{1.0 + detune_percent / 100.0,
                              std::pow(10.0, (level_dbfs - nominal_dbfs) / 20.0)};
  return FromBytes(RenderKey(mode, key, shaping));
}

void AddWhiteNoise(std::vector<double>& samples, double power, std::mt19937& random) {
  // For noise with zero mean the power is the variance, hence the square root for the standard
  // deviation.
  std::normal_distribution<double> noise(0.0, std::sqrt(power));
  for (double& s : samples) s += noise(random);
}

void TelephoneChannel(std::vector<double>& samples, double rate) {
  // Fourth-order Butterworth high-pass at 300 Hz and low-pass at 3400 Hz: two sections each.
  std::vector<Biquad> sections = {
      Section(true, 300, 0.5412, rate), Section(true, 300, 1.3066, rate),
      Section(false, 3400, 0.5412, rate), Section(false, 3400, 1.3066, rate)};
  // Each sample runs through all four sections before the next one, and the filter memory starts
  // at zero on each call. A signal therefore has to be passed in whole; in pieces it would get a
  // fresh start at every joint.
  for (double& s : samples) {
    for (Biquad& b : sections) s = b.Step(s);
  }
}

void MuLawRoundTrip(std::vector<double>& samples) {
  for (double& s : samples) {
    // Samples can lie outside 16 bits by now, so they are clamped before the cast; a bare cast
    // would wrap a loud peak to the opposite sign.
    const auto q = static_cast<std::int16_t>(std::clamp(std::lround(s), -32768L, 32767L));
    s = MuLawDecode(MuLawEncode(q));
  }
}

std::vector<double> Resampled(const std::vector<double>& samples, double from, double to) {
  std::vector<float> in(samples.begin(), samples.end());
  for (float& s : in) s /= 32768.0f;
  // 16 frames beyond the computed length leave room for rounding. The number of frames really
  // produced, output_frames_gen, sets the size of the result.
  std::vector<float> out(static_cast<std::size_t>(std::ceil(in.size() * to / from)) + 16);
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = static_cast<long>(in.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = to / from;
  // Converts the whole signal in one call; the last argument is the channel count.
  if (const int e = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1); e != 0) {
    throw std::runtime_error(src_strerror(e));
  }
  std::vector<double> result(static_cast<std::size_t>(data.output_frames_gen));
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = out[i] * 32768.0;
  return result;
}

std::vector<double> Speech(double seconds) {
  // Running text, so that the speech has the pauses and pitch of a sentence.
  constexpr const char* kText =
      "Внимание, говорит диспетчер. Поезд номер двенадцать отправляется со второго пути. "
      "Повторяю, поезд номер двенадцать. Проверка связи, как слышите меня, приём.";
  // The process id keeps test programs that run at the same time from writing to the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("lunt-speech-" + std::to_string(::getpid()) + ".wav");
  // The shell sees the path and the text in single quotes, so neither may contain one.
  const std::string command = std::string("espeak-ng -v ru -s 160 -w '") + file.string() + "' '" +
                              kText + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("espeak-ng failed");
  SF_INFO info{};
  SNDFILE* const wav = sf_open(file.c_str(), SFM_READ, &info);
  // With a single channel a frame is one value, which is what the size of `spoken` below relies
  // on.
  if (wav == nullptr || info.channels != 1) throw std::runtime_error("espeak-ng wrote no speech");
  std::vector<double> spoken(static_cast<std::size_t>(info.frames));
  sf_read_double(wav, spoken.data(), info.frames);
  sf_close(wav);
  std::filesystem::remove(file);
  const double rate = info.samplerate;
  // The reader returns values scaled to 1, while the other signals here use the 16-bit scale.
  for (double& s : spoken) s *= 32768.0;
  spoken = Resampled(spoken, rate, 8000);
  std::vector<double> out;
  // Whole copies of the text are appended until the length is reached, so the result can be longer
  // than asked for.
  while (static_cast<double>(out.size()) < seconds * 8000)
    out.insert(out.end(), spoken.begin(), spoken.end());
  return out;
}

std::vector<double> PinkNoise(std::size_t samples, double power, std::mt19937& random) {
  std::vector<double> white(samples, 0.0);
  AddWhiteNoise(white, 1.0, random);
  std::vector<double> pink(samples);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  double sum = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    // The sum of several one-pole filters with staggered time constants approximates a spectrum
    // falling by 3 dB per octave.
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    pink[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Set after the sum, so b6 brings the previous white sample into the next output.
    b6 = w * 0.115926;
    sum += pink[i] * pink[i];
  }
  // Scales by the power actually measured, so the noise has the requested mean square whatever the
  // filters' gain and the random values were. Zero samples give gain 0 and avoid dividing by zero.
  const double gain = samples == 0 ? 0 : std::sqrt(power / (sum / static_cast<double>(samples)));
  for (double& p : pink) p *= gain;
  return pink;
}

std::vector<std::int16_t> Quantised(const std::vector<double>& samples) {
  std::vector<std::int16_t> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(), [](double s) {
    // Rounds, then clamps, so that a too loud mix clips instead of wrapping round.
    return static_cast<std::int16_t>(std::clamp(std::lround(s), -32768L, 32767L));
  });
  return out;
}

std::vector<DecodedCall> DecodeAll(std::span<const float> samples, double rate,
                                   std::optional<std::int32_t> mode, double min_confidence) {
  // One decoder sees the whole signal in blocks of 4096 samples, the last one possibly shorter, so
  // calls may span block borders. Finish must come last to collect what the decoder still holds,
  // and its calls go behind those from Feed.
  Decoder decoder(rate, mode, min_confidence);
  std::vector<DecodedCall> calls;
  constexpr std::size_t kBlock = 4096;
  for (std::size_t at = 0; at < samples.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, samples.size() - at);
    for (DecodedCall& c : decoder.Feed(samples.subspan(at, n))) calls.push_back(std::move(c));
  }
  for (DecodedCall& c : decoder.Finish()) calls.push_back(std::move(c));
  return calls;
}

std::vector<DecodedCall> DecodeAll(const std::vector<std::int16_t>& samples, double rate,
                                   std::optional<std::int32_t> mode, double min_confidence) {
  return DecodeAll(ToFloat(samples), rate, mode, min_confidence);
}

std::string Described(const DecodedCall& call) {
  char text[160];
  std::snprintf(text, sizeof text,
                "at %.3f s, %.3f s, error %+.2f %%, confidence %.2f:", call.start_seconds,
                call.seconds, 100 * call.frequency_error, call.confidence);
  std::string described = text;
  for (const MeasuredSegment& segment : call.segments) {
    described += " [";
    for (const MeasuredTone& tone : segment.tones) {
      std::snprintf(text, sizeof text, "%.1f Hz %.1f dB SNR ", tone.hz, tone.snr_db);
      described += text;
    }
    std::snprintf(text, sizeof text, "%.3f s]", segment.seconds);
    described += text;
  }
  return described;
}

Tally Compare(const std::vector<SentCall>& sent, const std::vector<DecodedCall>& found) {
  Tally tally;
  // Marks the found calls already matched, so that one found call cannot count for two sent ones.
  std::vector<bool> used(found.size(), false);
  for (const SentCall& s : sent) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < found.size(); ++i) {
      // Takes the first free call within the tolerance, not the nearest one.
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
    // Marked whether the call turns out right or wrong, so a wrongly decoded call is not counted a
    // second time as a false one.
    used[*match] = true;
    const DecodedCall& call = found[*match];
    const auto& modes = call.signal.modes;
    // The name alone is not enough: the decoder may give several modes for one signal, and the
    // sent mode has to be among them.
    const bool right = call.signal.listing.name == s.name &&
                       std::find(modes.begin(), modes.end(), s.mode) != modes.end();
    tally.judged.push_back({call.confidence, right});
    if (right) {
      ++tally.right;
    } else {
      ++tally.wrong;
      tally.faults.push_back("wrong " + what + " as " + std::to_string(modes.front()) + " " +
                             call.signal.listing.name + " " + Described(call));
    }
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (used[i]) continue;
    // A false call enters `judged` as not right, next to the matched ones. Missed calls have no
    // confidence and leave no entry there.
    tally.judged.push_back({found[i].confidence, false});
    ++tally.false_calls;
    tally.faults.push_back("false " + found[i].signal.listing.name + " " + Described(found[i]));
  }
  return tally;
}

CorpusStream BackToBack(const Condition& c, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<CorpusKey> keys = AllKeys();
  std::uniform_real_distribution<double> silence(c.leading_silence_from, c.leading_silence_to);
  // Shuffled so that the neighbours of a key depend on the seed and not on the order of the plans.
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<double> stream;
  CorpusStream corpus;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const double lead = i == 0 ? silence(random) : (c.no_gap ? 0.0 : kGapBetweenKeys);
    const std::vector<double> piece = Piece(c, keys[i], lead, 0, random);
    // The start must be worked out before the piece is appended, while stream.size() is still
    // where the piece begins. With 16000 samples so far, a lead of 0.3 and a cut of 0.12, the call
    // is expected at 2 + 0.3 + 0.12 = 2.42 s.
    corpus.sent.push_back({keys[i].mode, keys[i].listing.name,
                           static_cast<double>(stream.size()) / 8000 + InterfererLead(c) + lead +
                               c.cut_start_seconds});
    stream.insert(stream.end(), piece.begin(), piece.end());
  }
  // Half a second of silence, so the stream does not stop right at the end of the last call.
  stream.resize(stream.size() + 8000 / 2, 0.0);
  // Resampling comes after the starts are recorded; they are in seconds and so hold at any rate.
  if (c.rate != 8000) stream = Resampled(stream, 8000, c.rate);
  corpus.samples = Quantised(stream);
  corpus.rate = c.rate;
  return corpus;
}

Tally RunCondition(const Condition& c, std::uint32_t seed, double min_confidence) {
  if (c.back_to_back) {
    const CorpusStream corpus = BackToBack(c, seed);
    return Compare(corpus.sent,
                   DecodeAll(corpus.samples, corpus.rate, std::nullopt, min_confidence));
  }
  // One generator serves all keys, so they get different silences and noise, yet the same seed
  // repeats the run.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> silence(c.leading_silence_from, c.leading_silence_to);
  Tally tally;
  for (const CorpusKey& key : AllKeys()) {
    const double lead = silence(random);
    // Without back_to_back every key is decoded by itself, with half a second of silence behind it
    // and a new decoder, so no key can affect the next.
    std::vector<double> samples = Piece(c, key, lead, 0.5, random);
    if (c.rate != 8000) samples = Resampled(samples, 8000, c.rate);
    // A call whose start was lost is heard from where it comes through.
    tally += Compare({{key.mode, key.listing.name, InterfererLead(c) + lead + c.cut_start_seconds}},
                     DecodeAll(Quantised(samples), c.rate, std::nullopt, min_confidence));
  }
  return tally;
}

namespace {

// A frequency in the plans' band at least this far from every tone of every plan: further than
// any error the decoder accepts (2.5 % common and 0.5 % per tone).
constexpr double kOffPlanDistance = 0.035;

double OffPlanFrequency(std::mt19937& random) {
  std::vector<double> plan;
  for (const CorpusKey& key : AllKeys()) {
    for (const ToneSegment& s : key.listing.segments)
      plan.insert(plan.end(), s.hz.begin(), s.hz.end());
  }
  std::uniform_real_distribution<double> band(280, 3400);
  while (true) {
    // Draws again until the frequency is far enough from all plan tones. The distance is relative:
    // a plan tone of 1000 Hz rules out 965 to 1035 Hz.
    const double f = band(random);
    if (std::all_of(plan.begin(), plan.end(),
                    [f](double p) { return std::abs(f / p - 1) > kOffPlanDistance; })) {
      return f;
    }
  }
}

}  // namespace

std::vector<double> OffPlanTones(double total_seconds, std::mt19937& random) {
  // Segment lengths in seconds, equal to those of real signals: 0.25 is 2000 samples, 0.75 is
  // 6000, and 0.8 followed by six times 1.6 is a circular run. Just the frequencies are off plan,
  // so the timing alone must not be enough for a call.
  const std::vector<std::vector<double>> shapes = {
      {0.25, 0.25}, {0.1, 0.1}, {0.75, 0.75}, {0.8, 1.6}, {0.8, 1.6, 1.6, 1.6, 1.6, 1.6, 1.6},
      {2.5},        {1.5},      {5.0}};
  std::vector<double> samples;
  const auto tone = [&](double seconds, double f1, double f2) {
    const auto n = static_cast<std::size_t>(seconds * 8000);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / 8000;
      // Two tones get half the amplitude each, so their sum peaks no higher than the single tone's
      // 0.75.
      const double v = f2 == 0 ? 0.75 * std::sin(2 * std::numbers::pi * f1 * t)
                               : 0.375 * (std::sin(2 * std::numbers::pi * f1 * t) +
                                          std::sin(2 * std::numbers::pi * f2 * t));
      samples.push_back(32767 * v);
    }
  };
  // The upper bound is inclusive: the extra value shapes.size() stands for the two-frequency tone
  // below.
  std::uniform_int_distribution<std::size_t> pick(0, shapes.size());
  while (static_cast<double>(samples.size()) < total_seconds * 8000) {
    const std::size_t which = pick(random);
    if (which == shapes.size()) {
      // Resembles a group call: the usual 3100 Hz is there, but the tone beside it belongs to no
      // plan.
      tone(2.5, OffPlanFrequency(random), 3100);
    } else {
      for (const double seconds : shapes[which]) tone(seconds, OffPlanFrequency(random), 0);
    }
    // 0.3 s of silence separates the shapes. The length is checked before a shape is added, so the
    // result may run past total_seconds.
    samples.resize(samples.size() + static_cast<std::size_t>(0.3 * 8000), 0.0);
  }
  return samples;
}

}  // namespace lunt::test
