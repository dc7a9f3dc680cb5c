// SPDX-License-Identifier: MIT
#include "tests/support/fault.h"

#include <cstdio>
#include <cstdlib>

namespace kryvon::testing {
namespace {

void Abort(const std::string& message) {
  std::fprintf(stderr, "fault: %s\n", message.c_str());
  std::abort();
}

// Must never be null, since Fault calls it unconditionally; until SetFaultHandler replaces it, a
// fault ends the process.
FaultHandler handler_ = Abort;

}  // namespace

void SetFaultHandler(FaultHandler handler) {
  handler_ = handler;
}

// Comes back to the caller if the handler returns.
void Fault(const std::string& message) {
  handler_(message);
}

}  // namespace kryvon::testing
