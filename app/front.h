// SPDX-License-Identifier: MIT
// One way of running the program (a terminal, a window, piped keys, lines, the page): where the
// keys come from and the presentations that belong with them, wired to each other. The entry point
// adds what goes with any front (a transcript, snapshots) and runs the calculator on it.
#pragma once

#include <string>
#include <vector>

#include "console/key_source.h"
#include "console/presentation.h"

namespace kryvon {

class Front {
 public:
  virtual ~Front() = default;
  virtual KeySource& keys() = 0;
  virtual std::vector<Presentation*> presentations() = 0;
  // A line for standard error once the calculator has finished; empty when there is nothing to
  // say.
  virtual std::string ending_notice() const { return {}; }
};

}  // namespace kryvon
