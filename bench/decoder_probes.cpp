// SPDX-License-Identifier: MIT
// Probes off the corpus's grid, run on every key they apply to: the decoder must name the key
// sent or nothing, never another key. Each probe is generated, not stored.
//   decoder_probes sweep [--faults]  a 300-3400 Hz sweep (up and back once a second) at several
//                                    levels against the call, its cycle at every start offset
//                                    before the call in small steps
//   decoder_probes blend [--faults]  each key's first tones moved up or down by a range of
//                                    offsets and made louder by a range of gains: a tone blended
//                                    from two neighbours
// Prints a tally per level or gain (right, wrong, missed, false); exits 1 if any key is named
// wrong or any call is found where none was sent.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "decoder_corpus.hpp"

namespace {

using namespace lunt;
using namespace lunt::test;

constexpr double kRate = 8000;
constexpr double kCallDbfs = -20;  // as the corpus's real channels send each key

// The sweep of the corpus's interferer: from 300 to 3400 Hz and back once a second.
constexpr double kSweepFromHz = 300;
constexpr double kSweepToHz = 3400;
// The sweep sounds this long before the call and after it: longer than any key's tone, so that
// it has been there long before the call as a real one would.
constexpr double kSweepLeadSeconds = 3;
constexpr double kSweepOffsetStep = 0.02;
constexpr double kSweepLevelsDb[] = {-6, -3, 0, 3};
// Where the sweep and the call add up or cancel depends on the sweep's phase too.
constexpr double kSweepPhases[] = {0, 2 * std::numbers::pi / 3, 4 * std::numbers::pi / 3};

// Each key's first tones moved by these offsets and made louder by these gains.
constexpr double kBlendMostShiftHz = 150;
constexpr double kBlendShiftStepHz = 10;
constexpr double kBlendGainsDb[] = {0, 3, 6, 9, 12, 15};
constexpr double kBlendAmplitude = 0.1;  // -20 dBFS: the louder first tone stays far from clipping
constexpr double kSilenceSeconds = 0.3;

// A key another than the one sent is still no fault when its own tones were sent: one clock
// within the range the decoder accepts and each tone within its own error of it.
constexpr double kFitsCommonError = 0.0265;  // the decoder's 2.6 %, and rounding
constexpr double kFitsToneError = 0.006;
// The machine is shared: this many keys are probed at once.
constexpr unsigned kThreads = 4;

struct Probe {
  std::string what;
  std::vector<float> samples;
  SentCall sent;
  std::vector<ToneSegment> sent_tones;  // what was sent, as tones (empty: the key's own)
};

struct Row {
  std::string name;
  std::function<std::vector<Probe>(const CorpusKey&)> probes;
};

double MeanSquare(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// The key at the corpus's level with the sweep added: its cycle `offset` seconds in (from
// 300 Hz up) where the call starts, `relative_db` against the call's power, the sweep's phase
// `start_phase` where it starts.
Probe SweptKey(const CorpusKey& key, double offset, double relative_db, double start_phase) {
  const std::vector<std::int16_t> call = RenderSamples(key.mode, key.listing.key, 0, kCallDbfs);
  const double amplitude = std::sqrt(2 * MeanSquare(call)) * std::pow(10.0, relative_db / 20);
  const auto lead = static_cast<std::size_t>(kSweepLeadSeconds * kRate);
  std::vector<double> piece(lead + call.size() + lead, 0.0);
  std::copy(call.begin(), call.end(), piece.begin() + static_cast<std::ptrdiff_t>(lead));
  double phase = start_phase;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const double t = offset + (static_cast<double>(i) - static_cast<double>(lead)) / kRate;
    const double cycle = t - std::floor(t);
    const double sweep = std::abs(cycle * 2 - 1);  // 1 .. 0 .. 1 each second
    const double hz = kSweepFromHz + (kSweepToHz - kSweepFromHz) * (1 - sweep);
    phase += 2 * std::numbers::pi * hz / kRate;
    piece[i] += amplitude * std::sin(phase);
  }
  char what[96];
  std::snprintf(what, sizeof what,
                "sweep %+.0f dB, cycle %.2f s in at the call's start, phase %.2f", relative_db,
                offset, start_phase);
  return {what, ToFloat(Quantised(piece)), {key.mode, key.listing.name, kSweepLeadSeconds}, {}};
}

// The key's tones, continuous in phase, its first segment's tones moved by `shift_hz` and made
// `gain_db` louder.
Probe BlendedKey(const CorpusKey& key, double shift_hz, double gain_db) {
  std::vector<float> samples(static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f);
  std::vector<double> phases;
  std::vector<ToneSegment> sent = key.listing.segments;
  bool first = true;
  for (ToneSegment& segment : sent) {
    phases.resize(std::max(phases.size(), segment.hz.size()), 0.0);
    const bool moved = first && !segment.hz.empty();
    first = first && segment.hz.empty();
    const double gain = kBlendAmplitude * (moved ? std::pow(10.0, gain_db / 20) : 1);
    for (std::int32_t n = 0; n < segment.samples; ++n) {
      double value = 0;
      for (std::size_t i = 0; i < segment.hz.size(); ++i) {
        value += gain * std::sin(phases[i]);
        phases[i] += 2 * std::numbers::pi * (segment.hz[i] + (moved ? shift_hz : 0)) / kRate;
      }
      samples.push_back(static_cast<float>(value));
    }
    if (moved) {
      for (std::int32_t& hz : segment.hz) hz = static_cast<std::int32_t>(hz + shift_hz);
    }
  }
  samples.resize(samples.size() + static_cast<std::size_t>(kSilenceSeconds * kRate), 0.0f);
  char what[96];
  std::snprintf(what, sizeof what, "first tones %+.0f Hz, %+.0f dB", shift_hz, gain_db);
  return {what, std::move(samples), {key.mode, key.listing.name, kSilenceSeconds}, sent};
}

// The signal's sounding segments, their tones by rising frequency; segments that follow one
// another with tones this close sound as one tone (kFitsToneError), and are taken as one.
std::vector<ToneSegment> Sounding(const std::vector<ToneSegment>& segments) {
  std::vector<ToneSegment> sounding;
  for (ToneSegment s : segments) {
    if (s.hz.empty()) continue;
    std::sort(s.hz.begin(), s.hz.end());
    if (!sounding.empty() && sounding.back().hz.size() == s.hz.size()) {
      ToneSegment& last = sounding.back();
      bool same = true;
      for (std::size_t i = 0; i < s.hz.size(); ++i)
        same =
            same && std::abs(std::log(static_cast<double>(s.hz[i]) / last.hz[i])) <= kFitsToneError;
      if (same) {
        last.samples += s.samples;
        continue;
      }
    }
    sounding.push_back(std::move(s));
  }
  return sounding;
}

// A key's signal of one tone may be named with this share of its first tone lost (a late
// squelch), one of more tones with this share.
constexpr double kCutShareOfOneTone = 0.15;
constexpr double kCutShare = 0.6;
constexpr double kLengthError = 0.002;  // seconds

// The named key's tones were sent, at one clock: its segments are a run of the sent ones (each
// of its tones among the segment's, the same lengths, its first perhaps cut at its start).
bool SentAsNamed(const std::vector<ToneSegment>& sent, const DecodedCall& call) {
  const std::vector<ToneSegment> tones = Sounding(sent);
  const std::vector<ExpectedSegment>& named = call.signal.segments;
  const double cut = named.size() == 1 ? kCutShareOfOneTone : kCutShare;
  for (std::size_t from = 0; from + named.size() <= tones.size(); ++from) {
    std::vector<double> errors;
    bool fits = true;
    for (std::size_t s = 0; s < named.size() && fits; ++s) {
      const ToneSegment& heard = tones[from + s];
      const double seconds = heard.samples / kRate;
      const double least = s == 0 ? named[s].seconds * (1 - cut) : named[s].seconds;
      fits = seconds >= least - kLengthError && seconds <= named[s].seconds + kLengthError;
      for (const double hz : named[s].hz) {
        double nearest = 1e9;
        for (const std::int32_t h : heard.hz) {
          if (std::abs(std::log(h / hz)) < std::abs(nearest)) nearest = std::log(h / hz);
        }
        errors.push_back(nearest);
      }
    }
    if (!fits) continue;
    double common = 0;
    for (const double e : errors) common += e;
    common /= static_cast<double>(errors.size());
    if (std::abs(common) <= kFitsCommonError &&
        std::all_of(errors.begin(), errors.end(),
                    [&](double e) { return std::abs(e - common) <= kFitsToneError; })) {
      return true;
    }
  }
  return false;
}

Tally Run(const Probe& probe) {
  const std::vector<DecodedCall> found = DecodeAll(probe.samples, kRate);
  Tally t = Compare({probe.sent}, found);
  if (t.wrong == 1 && !probe.sent_tones.empty()) {
    // Named as another key whose own tones were sent: right.
    const auto call = std::find_if(found.begin(), found.end(), [&](const DecodedCall& c) {
      return std::abs(c.start_seconds - probe.sent.start_seconds) <= 0.1;
    });
    if (call != found.end() && SentAsNamed(probe.sent_tones, *call)) {
      t.wrong = 0;
      t.right = 1;
      t.faults.clear();
    }
  }
  const std::string sent = std::to_string(probe.sent.mode) + " " + probe.sent.name + ", ";
  for (std::string& fault : t.faults) fault = sent + probe.what + ": " + fault;
  return t;
}

// Runs every key's probes on all cores, a tally per row.
int RunRows(const std::vector<Row>& rows, bool faults) {
  const std::vector<CorpusKey> keys = AllKeys();
  bool clean = true;
  for (const Row& row : rows) {
    Tally total;
    std::mutex guard;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t k; (k = next++) < keys.size();) {
        Tally key_tally;
        for (const Probe& probe : row.probes(keys[k])) key_tally += Run(probe);
        const std::lock_guard lock(guard);
        total += key_tally;
      }
    };
    std::vector<std::jthread> threads;
    for (unsigned i = 0; i < kThreads; ++i) threads.emplace_back(work);
    threads.clear();
    std::printf("| %s | %d | %d | %d | %d |\n", row.name.c_str(), total.right, total.wrong,
                total.missed, total.false_calls);
    if (faults) {
      for (const std::string& fault : total.faults) {
        if (fault.find("missed") == std::string::npos) std::printf("  %s\n", fault.c_str());
      }
    }
    std::fflush(stdout);
    clean = clean && total.wrong == 0 && total.false_calls == 0;
  }
  return clean ? 0 : 1;
}

std::vector<Row> SweepRows() {
  std::vector<Row> rows;
  for (const double db : kSweepLevelsDb) {
    char name[64];
    std::snprintf(name, sizeof name, "sweep %+.0f dB, every %.2f s of its cycle, %zu phases", db,
                  kSweepOffsetStep, std::size(kSweepPhases));
    rows.push_back({name, [db](const CorpusKey& key) {
                      std::vector<Probe> probes;
                      for (const double phase : kSweepPhases) {
                        for (double offset = 0; offset < 1 - 1e-9; offset += kSweepOffsetStep)
                          probes.push_back(SweptKey(key, offset, db, phase));
                      }
                      return probes;
                    }});
  }
  return rows;
}

std::vector<Row> BlendRows() {
  std::vector<Row> rows;
  for (const double db : kBlendGainsDb) {
    char name[64];
    std::snprintf(name, sizeof name, "first tones moved up to %.0f Hz, %+.0f dB", kBlendMostShiftHz,
                  db);
    rows.push_back({name, [db](const CorpusKey& key) {
                      std::vector<Probe> probes;
                      for (double shift = -kBlendMostShiftHz; shift <= kBlendMostShiftHz;
                           shift += kBlendShiftStepHz) {
                        if (shift != 0) probes.push_back(BlendedKey(key, shift, db));
                      }
                      return probes;
                    }});
  }
  return rows;
}

}  // namespace

// One probe of one key, every call found printed, candidates of any confidence among them.
int RunOne(const std::string& probe, std::int32_t mode, const std::string& name, double offset,
           double db, double phase) {
  const std::vector<CorpusKey> keys = AllKeys();
  const auto key = std::find_if(keys.begin(), keys.end(), [&](const CorpusKey& k) {
    return k.mode == mode && k.listing.name == name;
  });
  if (key == keys.end()) return 2;
  const Probe p =
      probe == "sweep" ? SweptKey(*key, offset, db, phase) : BlendedKey(*key, offset, db);
  for (const DecodedCall& call : DecodeAll(p.samples, kRate, std::nullopt, 0.0)) {
    std::printf("%d %s %s\n", call.signal.modes.front(), call.signal.listing.name.c_str(),
                Described(call).c_str());
  }
  return 0;
}

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  //   decoder_probes one sweep|blend MODE KEY OFFSET DB [PHASE]: one probe, every call found
  if (what == "one" && (argc == 7 || argc == 8)) {
    return RunOne(argv[2], std::stoi(argv[3]), argv[4], std::stod(argv[5]), std::stod(argv[6]),
                  argc == 8 ? std::stod(argv[7]) : 0);
  }
  const bool faults = argc > 2 && std::string(argv[2]) == "--faults";
  if (what == "sweep") return RunRows(SweepRows(), faults);
  if (what == "blend") return RunRows(BlendRows(), faults);
  std::fprintf(stderr, "usage: %s sweep|blend [--faults]\n", argv[0]);
  return 2;
}
