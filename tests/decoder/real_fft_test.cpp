// SPDX-License-Identifier: MIT
// The real transform against the discrete Fourier transform's definition, summed in double in
// the test, at the sizes the decoder and check use and at lengths with odd factors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "real_fft.hpp"

namespace {

using lunt::RealFft;

// Single-precision transforms of length N err by about 1e-7 * log2(N) of the signal's norm;
// a wrong twiddle, bin order, sign or scale errs by the order of the norm itself.
constexpr double kRelativeTolerance = 1e-5;

std::vector<std::complex<double>> DirectDft(const std::vector<float>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> bins(n / 2 + 1);
  for (std::size_t k = 0; k < bins.size(); ++k) {
    std::complex<double> sum;
    for (std::size_t t = 0; t < n; ++t) {
      const double angle =
          -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
      sum += static_cast<double>(x[t]) * std::polar(1.0, angle);
    }
    bins[k] = sum;
  }
  return bins;
}

class RealFftSizes : public testing::TestWithParam<std::size_t> {};

TEST_P(RealFftSizes, MatchesTheDefinitionBinByBin) {
  const std::size_t size = GetParam();
  std::mt19937 random(static_cast<unsigned>(size));
  std::uniform_real_distribution<float> sample(-1.0F, 1.0F);
  std::vector<float> x(size);
  for (float& v : x) v = sample(random);
  // A tone between bins on top of the noise, as the decoder meets them.
  for (std::size_t t = 0; t < size; ++t) {
    x[t] += static_cast<float>(0.5 * std::cos(2.0 * std::numbers::pi * 17.3 *
                                              static_cast<double>(t) / static_cast<double>(size)));
  }
  RealFft fft(size);
  ASSERT_EQ(fft.Size(), size);
  ASSERT_EQ(fft.Input().size(), size);
  std::copy(x.begin(), x.end(), fft.Input().begin());
  fft.Transform();
  const auto out = fft.Output();
  const auto expected = DirectDft(x);
  ASSERT_EQ(out.size(), expected.size());
  double norm = 0;
  for (const auto& b : expected) norm = std::max(norm, std::abs(b));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::complex<double> got(out[k].real(), out[k].imag());
    EXPECT_LT(std::abs(got - expected[k]), kRelativeTolerance * norm) << "bin " << k;
  }
  // A second transform of the same instance gives the same spectrum (no state carried over).
  std::copy(x.begin(), x.end(), fft.Input().begin());
  const std::vector<std::complex<float>> first(out.begin(), out.end());
  fft.Transform();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), fft.Output().begin()));
}

// 256 and 2048: the decoder's frames at 8 and 48 kHz; 1536 and 250: lengths with factors 3
// and 5; 1411 (17 x 83) and 1: odd lengths, as check's frames of 32 ms have at 44.1 kHz.
INSTANTIATE_TEST_SUITE_P(Lengths, RealFftSizes, testing::Values(256, 2048, 1536, 250, 1411, 1));

TEST(RealFft, RefusesAnEmptyBlock) {
  EXPECT_THROW(RealFft{0}, std::invalid_argument);
}

}  // namespace
