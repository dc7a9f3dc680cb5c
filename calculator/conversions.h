// SPDX-License-Identifier: MIT
// The conversion table: one row per unit conversion, each with its texts, positions and formula.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"

namespace kryvon {

// When the formula line is printed relative to the computation.
enum class Order { FormulaFirst, ComputeFirst, FormulaLast };

struct Position {
  int row = 0, column = 0;
};

struct Conversion {
  int title_column = 0;
  std::string_view title;
  Position prompt_at;
  std::string_view prompt;
  Single (*compute)(Formula value) = nullptr;  // the result from the value entered
  Order order = Order::ComputeFirst;
  Position formula_at;
  std::string_view formula;
  Position result_at;
  std::string_view result_text;
  std::string_view unit_text;
  Position continue_at;
  std::string_view continue_prompt;
  Place computed_at{};  // names this conversion in a fault report
};

// In menu order: choice 1, then choices 3 to 9.
extern const std::array<Conversion, 8> kConversions;

}  // namespace kryvon
