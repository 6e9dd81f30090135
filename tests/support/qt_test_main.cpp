// SPDX-License-Identifier: MIT
// The entry point of the widget tests: a QApplication on the offscreen platform around GoogleTest.
#include <gtest/gtest.h>
#include <QApplication>

#include "test_scratch.hpp"

int main(int argc, char** argv) {
  const lunt::test::TestScratch scratch;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
