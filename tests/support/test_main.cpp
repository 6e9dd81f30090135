// SPDX-License-Identifier: MIT
// The entry point of the tests without a window.
#include <gtest/gtest.h>

#ifndef _WIN32
#include "test_scratch.hpp"
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
  const lunt::test::TestScratch scratch;
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
