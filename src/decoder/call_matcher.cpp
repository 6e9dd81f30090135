// SPDX-License-Identifier: MIT
#include "call_matcher.hpp"

#include <cmath>
#include <limits>

namespace lunt {
namespace {

// A measured tone length may differ from the key's by this share and this much more: the
// frames place an edge to within one hop (16 ms), and a receiver that opens late shortens the
// first tone. The plans' lengths that could be confused differ by a factor of two or more.
constexpr double kDurationShareTolerance = 0.2;
constexpr double kDurationTolerance = 0.04;  // seconds
// All tones of a signal come from one clock, so they are off by one common factor: a bench
// sender stays within 1.5 %; this leaves room beyond that.
constexpr double kMaxCommonError = 0.025;
// What each tone may differ from that common factor: filters and noise move a tone by well
// under 0.1 %; the closest pairs of tones that a common factor could confuse differ by 0.3 %
// or more between their two tones, except one pair at 0.07 %, told apart by the ranking below.
constexpr double kMaxToneDeviation = 0.005;
// How fits are ranked: a tone's own deviation is measured to about 0.01 % and weighs against a
// fit far more than a common error, which is spread over about 1 %.
constexpr double kToneDeviationSpread = 0.0003;
constexpr double kCommonErrorSpread = 0.01;
// Gaps are not part of any key: a longer gap between two segments means they belong to
// different calls.
constexpr double kMaxGapInsideCall = 0.1;  // seconds

}  // namespace

CallMatcher::CallMatcher(std::vector<CatalogueSignal> catalogue)
    : catalogue_(std::move(catalogue)) {}

std::optional<CallMatcher::Fit> CallMatcher::FitSignal(
    const CatalogueSignal& signal, std::span<const MeasuredSegment> segments) const {
  std::vector<double> errors;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const MeasuredSegment& m = segments[i];
    const ExpectedSegment& e = signal.segments[i];
    if (m.tones.size() != e.hz.size()) return std::nullopt;
    if (std::abs(m.seconds - e.seconds) >
        kDurationTolerance + kDurationShareTolerance * e.seconds) {
      return std::nullopt;
    }
    if (i > 0 && m.start_seconds - segments[i - 1].EndSeconds() > kMaxGapInsideCall) {
      return std::nullopt;
    }
    for (std::size_t t = 0; t < e.hz.size(); ++t)
      errors.push_back(std::log(m.tones[t].hz / e.hz[t]));
  }
  double common = 0;
  for (const double r : errors) common += r;
  common /= static_cast<double>(errors.size());
  if (std::abs(common) > std::log1p(kMaxCommonError)) return std::nullopt;
  double score = std::pow(common / kCommonErrorSpread, 2);
  for (const double r : errors) {
    if (std::abs(r - common) > kMaxToneDeviation) return std::nullopt;
    score += std::pow((r - common) / kToneDeviationSpread, 2);
  }
  return Fit{score, std::expm1(common)};
}

std::vector<DecodedCall> CallMatcher::Match(std::span<const MeasuredSegment> run) const {
  // best[i]: the best parse of the first i segments.
  struct Step {
    std::size_t explained = 0;
    double score = 0;
    std::size_t from = 0;
    const CatalogueSignal* signal = nullptr;
    double scale = 0;
    bool reached = false;
  };
  std::vector<Step> best(run.size() + 1);
  best[0].reached = true;
  const auto better = [](const Step& candidate, const Step& current) {
    return !current.reached || candidate.explained > current.explained ||
           (candidate.explained == current.explained && candidate.score < current.score);
  };
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (!best[i].reached) continue;
    Step skip{best[i].explained, best[i].score, i, nullptr, 0, true};
    if (better(skip, best[i + 1])) best[i + 1] = skip;
    for (const CatalogueSignal& signal : catalogue_) {
      const std::size_t n = signal.segments.size();
      if (n > run.size() - i) continue;
      const auto fit = FitSignal(signal, run.subspan(i, n));
      if (!fit) continue;
      Step take{best[i].explained + n, best[i].score + fit->score, i, &signal, fit->scale, true};
      if (better(take, best[i + n])) best[i + n] = take;
    }
  }
  std::vector<DecodedCall> calls;
  for (std::size_t at = run.size(); at > 0; at = best[at].from) {
    const Step& step = best[at];
    if (step.signal == nullptr) continue;
    const auto segments = run.subspan(step.from, at - step.from);
    calls.push_back({*step.signal,
                     segments.front().start_seconds,
                     segments.back().EndSeconds() - segments.front().start_seconds,
                     step.scale,
                     {segments.begin(), segments.end()}});
  }
  return {calls.rbegin(), calls.rend()};
}

}  // namespace lunt
