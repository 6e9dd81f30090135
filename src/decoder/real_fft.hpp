// SPDX-License-Identifier: MIT
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace lunt {

// The spectrum of a real block of fixed length (FFTW underneath, kissfft on Windows): fill
// Input(), call Transform(), read Output()[0..Size()/2]; unscaled, as the transform is defined.
class RealFft {
 public:
  explicit RealFft(std::size_t size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t Size() const { return size_; }
  std::span<float> Input();
  void Transform();
  std::span<const std::complex<float>> Output() const;

 private:
  struct Plan;
  std::size_t size_;
  std::unique_ptr<Plan> plan_;
};

}  // namespace lunt
