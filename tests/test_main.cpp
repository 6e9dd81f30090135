// SPDX-License-Identifier: MIT
// The entry point of the tests without a window.
#include <gtest/gtest.h>

#include "private_home.hpp"

int main(int argc, char** argv) {
  const lunt::test::PrivateHome home;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
