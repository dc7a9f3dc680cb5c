// SPDX-License-Identifier: MIT
// What a test double finds wrong (a process that outlives its server, a snapshot that never came)
// fails whatever uses it. The tests' main (test_main.cpp) makes it a GoogleTest failure; anywhere
// else (a benchmark) it is told on standard error and ends the process.
#pragma once

#include <string>

namespace kryvon::testing {

using FaultHandler = void (*)(const std::string& message);

// `handler` takes every fault from now on.
void SetFaultHandler(FaultHandler handler);
void Fault(const std::string& message);

}  // namespace kryvon::testing
