// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace lunt {

// Brings an input at a high rate down by a whole factor to a rate of 8000 Hz or a little more,
// where every plan tone and the noise around it still lie: a low-pass FIR (a Blackman-windowed
// sinc) computed only at the samples kept. Each output sample is the filtered input at the same
// instant (the filter's delay is taken up by waiting for the input after it), so times measured
// on the output are times of the input.
class Decimator {
 public:
  explicit Decimator(double rate);

  std::size_t Factor() const { return factor_; }
  double OutputRate() const { return output_rate_; }

  // Appends to `out` every output sample whose input has all come.
  void Feed(std::span<const float> in, std::vector<float>& out);
  // Appends the samples that wait for input after the end (taken as silence).
  void Finish(std::vector<float>& out);

 private:
  std::size_t factor_;
  double output_rate_;
  std::vector<float> taps_;
  // The input from half the filter's length before the next output's instant on.
  std::vector<float> history_;
};

}  // namespace lunt
