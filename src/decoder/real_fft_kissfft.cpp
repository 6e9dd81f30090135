// SPDX-License-Identifier: MIT
#include "real_fft.hpp"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace lunt {

// kiss_fft_cpx is two floats, real then imaginary: the layout of std::complex<float>.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>));

// kissfft's real transform takes even lengths only; an odd length goes through its complex
// transform with the imaginary parts zero.
struct RealFft::Plan {
  struct FreeConfig {
    void operator()(void* cfg) const { KISS_FFT_FREE(cfg); }
  };
  std::unique_ptr<kiss_fftr_state, FreeConfig> real;
  std::unique_ptr<kiss_fft_state, FreeConfig> complex;
  std::vector<float> in;
  std::vector<kiss_fft_cpx> complex_in;
  std::vector<kiss_fft_cpx> out;

  explicit Plan(std::size_t size) : in(size), out(size) {
    if (size == 0) throw std::invalid_argument("a transform needs at least one sample");
    const int n = static_cast<int>(size);
    if (size % 2 == 0) {
      real.reset(kiss_fftr_alloc(n, 0, nullptr, nullptr));
      if (!real) throw std::bad_alloc();
    } else {
      complex_in.resize(size);
      complex.reset(kiss_fft_alloc(n, 0, nullptr, nullptr));
      if (!complex) throw std::bad_alloc();
    }
  }

  void Transform() {
    if (real) {
      kiss_fftr(real.get(), in.data(), out.data());
      return;
    }
    std::ranges::transform(in, complex_in.begin(), [](float x) { return kiss_fft_cpx{x, 0}; });
    kiss_fft(complex.get(), complex_in.data(), out.data());
  }
};

RealFft::RealFft(std::size_t size) : size_(size), plan_(std::make_unique<Plan>(size)) {}

RealFft::~RealFft() = default;

std::span<float> RealFft::Input() {
  return plan_->in;
}

void RealFft::Transform() {
  plan_->Transform();
}

std::span<const std::complex<float>> RealFft::Output() const {
  return {reinterpret_cast<const std::complex<float>*>(plan_->out.data()), size_ / 2 + 1};
}

}  // namespace lunt
