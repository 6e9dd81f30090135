// SPDX-License-Identifier: MIT
// What a person at the bench is told for each error the audio library reports, by what the
// error means.
#include "alsa_pcm.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace lunt {
namespace {

TEST(DeviceReasons, EachErrorIsNamedByWhatItMeans) {
  const struct {
    int err;
    DeviceProblem problem;
    const char* says;
  } cases[] = {
      {EBUSY, DeviceProblem::kBusy, "device busy"},
      {ENOENT, DeviceProblem::kNotFound, "device not found"},
      {ENODEV, DeviceProblem::kNotFound, "device not found"},
      {ENXIO, DeviceProblem::kNotFound, "device not found"},
      {ECONNREFUSED, DeviceProblem::kNoServer, "no sound server"},
      {ECONNRESET, DeviceProblem::kNoServer, "no sound server"},
      {EPIPE, DeviceProblem::kStopped, "device stopped"},
      {ESTRPIPE, DeviceProblem::kStopped, "device stopped"},
      {EBADFD, DeviceProblem::kStopped, "device stopped"},
      {EINVAL, DeviceProblem::kFormat, "device does not take 16-bit mono at 8000 Hz"},
      {EIO, DeviceProblem::kOther, "Input/output error"},  // the library's own words
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(ProblemOf(-c.err), c.problem);
    EXPECT_EQ(PlainAlsaReason(-c.err), c.says);
  }
}

}  // namespace
}  // namespace lunt
