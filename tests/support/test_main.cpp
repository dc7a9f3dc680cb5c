// SPDX-License-Identifier: MIT
// The tests' main: GoogleTest's, with the test doubles' faults as failures of the running test.
#include <gtest/gtest.h>

#include "tests/support/fault.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kryvon::testing::SetFaultHandler([](const std::string& message) { ADD_FAILURE() << message; });
  return RUN_ALL_TESTS();
}
