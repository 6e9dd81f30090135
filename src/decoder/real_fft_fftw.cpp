// SPDX-License-Identifier: MIT
#include <fftw3.h>

#include <mutex>
#include <new>
#include <stdexcept>

#include "real_fft.hpp"

namespace lunt {
namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct RealFft::Plan {
  struct FreeBuffer {
    void operator()(void* buffer) const { fftwf_free(buffer); }
  };
  struct DestroyPlan {
    void operator()(fftwf_plan plan) const { fftwf_destroy_plan(plan); }
  };
  std::unique_ptr<float, FreeBuffer> in;
  std::unique_ptr<fftwf_complex, FreeBuffer> out;
  std::unique_ptr<fftwf_plan_s, DestroyPlan> plan;

  explicit Plan(std::size_t size) {
    if (size == 0) throw std::invalid_argument("a transform needs at least one sample");
    const std::scoped_lock lock(PlannerLock());
    in.reset(fftwf_alloc_real(size));
    out.reset(fftwf_alloc_complex(size / 2 + 1));
    if (!in || !out) throw std::bad_alloc();
    // FFTW_ESTIMATE: planning measures nothing, so it is quick and picks the same algorithm
    // every run (a measured plan could round differently from one run to the next).
    plan.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(size), in.get(), out.get(), FFTW_ESTIMATE));
    if (!plan) throw std::bad_alloc();
  }
  ~Plan() {
    const std::scoped_lock lock(PlannerLock());
    plan.reset();
  }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
};

RealFft::RealFft(std::size_t size) : size_(size), plan_(std::make_unique<Plan>(size)) {}

RealFft::~RealFft() = default;

std::span<float> RealFft::Input() {
  return {plan_->in.get(), size_};
}

void RealFft::Transform() {
  fftwf_execute(plan_->plan.get());
}

std::span<const std::complex<float>> RealFft::Output() const {
  // fftwf_complex is float[2], laid out as std::complex<float>.
  return {reinterpret_cast<const std::complex<float>*>(plan_->out.get()), size_ / 2 + 1};
}

}  // namespace lunt
