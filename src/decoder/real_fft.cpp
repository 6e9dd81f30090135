// SPDX-License-Identifier: MIT
#include "real_fft.hpp"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace lunt {
namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct RealFft::Plan {
  float* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;

  explicit Plan(std::size_t size) {
    const std::scoped_lock lock(PlannerLock());
    in = fftwf_alloc_real(size);
    out = fftwf_alloc_complex(size / 2 + 1);
    if (in != nullptr && out != nullptr) {
      // FFTW_ESTIMATE: planning takes no measurements, so it is quick and the same every run.
      plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
    }
    if (plan == nullptr) {
      Release();
      throw std::bad_alloc();
    }
  }
  ~Plan() {
    const std::scoped_lock lock(PlannerLock());
    Release();
  }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  void Release() {
    if (plan != nullptr) fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
    plan = nullptr;
    out = nullptr;
    in = nullptr;
  }
};

RealFft::RealFft(std::size_t size) : size_(size), plan_(std::make_unique<Plan>(size)) {}

RealFft::~RealFft() = default;

std::span<float> RealFft::Input() {
  return {plan_->in, size_};
}

void RealFft::Transform() {
  fftwf_execute(plan_->plan);
}

std::span<const std::complex<float>> RealFft::Output() const {
  // fftwf_complex is float[2], laid out as std::complex<float>.
  return {reinterpret_cast<const std::complex<float>*>(plan_->out), size_ / 2 + 1};
}

}  // namespace lunt
