// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "private_audio_server.hpp"

// A test with a private audio server of its own (see private_audio_server.hpp), named after the
// test and started before it runs.
namespace lunt::test {

inline std::string CurrentTestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class AudioServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started()) << "the private audio server did not start";
  }
  PrivateAudioServer server{CurrentTestName()};
};

}  // namespace lunt::test
