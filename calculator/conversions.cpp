// SPDX-License-Identifier: MIT
// The eight unit conversions: one table, one recipe.
#include <array>

#include "calculator/calculator.h"

namespace kryvon {
namespace {

// When the formula line is printed relative to the computation.
enum class Order { FormulaFirst, ComputeFirst, FormulaLast };

struct Position {
  int row = 0, column = 0;
};

struct Conversion {
  int choice = 0;
  int title_column = 0;
  std::string_view title;
  Position prompt_at;
  std::string_view prompt;
  Single factor = 0;  // unused by the Celsius formula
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

constexpr int kCelsius = 9;

// One row per menu choice: title column and text; prompt row, column and text; factor; order;
// formula row, column and text; result row and column, leading and unit texts; continue prompt.
// clang-format off
constexpr std::array<Conversion, 8> kConversions{{
    {1, 28, "Converting BTU/hr To Watts", {5, 30}, "BTU per Hour", 0.29287f, Order::FormulaFirst,
     {8, 28}, "Formula = BTU/hr (x) .29287",
     {12, 24}, "BTUs Coverted to Watts =", "watts",
     {22, 28}, "<<press any key to continue>>", Place::current()},
    {3, 30, "Converting BTU/m to HP", {4, 32}, "BTU per minute", 0.02357f, Order::FormulaFirst,
     {6, 29}, "Formula = BTU/min (x) .02357",
     {8, 24}, " Converted to HP is", "Horsepower",
     {20, 25}, "<<press any key to continue>> ", Place::current()},
    {4, 28, "Converting HP to Kilowatts", {4, 34}, "Horsepower", 0.746f, Order::ComputeFirst,
     {6, 30}, "Formula =  Hp (x) .746",
     {8, 28}, "Converts to ", "Kilowatts",
     {20, 25}, "<<press any key to continue>> ", Place::current()},
    {5, 19, " Converting Tons of Refrigeration to BTU/m", {4, 26}, "Tons of Refrigeration", 200.0f, Order::ComputeFirst,
     {6, 30}, "Formula = Tr (x) 200",
     {8, 24}, "Converts to ", "BTU per minute",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {6, 21, " Converting Tons of Refrigeration to HP", {4, 28}, "Tons of Refrigeration", 4.716f, Order::ComputeFirst,
     {6, 30}, "Fromula = Tr (x) 4.716",
     {8, 27}, "Converts to ", "Horsepower",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {7, 27, " Converting BTU/m to Kilowatts", {4, 32}, "BTU per Minute", 0.01757f, Order::ComputeFirst,
     {6, 29}, "Formula = BTU/min (x) .01757",
     {9, 28}, "Converts to ", "Kilowatts",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {8, 25, " Converting Horsepower to BTU/m", {4, 33}, "Horsepower", 42.44f, Order::ComputeFirst,
     {6, 30}, " Formula = Hp (x) 42.44",
     {9, 25}, "Converts to ", "BTU per minute",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {kCelsius, 24, "Converting Celsius to Fahrenheit", {4, 30}, "Degrees Celsius", 0.0f, Order::FormulaLast,
     {11, 30}, "Formula = Tf=Tc*9/5+32",
     {9, 22}, " Converts to ", "degrees Fahrenheit.",
     {20, 25}, "<<press any key to continue>>", Place::current()},
}};
// clang-format on

}  // namespace

void Calculator::ConversionScreen(int choice) {
  const Conversion* row = nullptr;
  for (const Conversion& conversion : kConversions) {
    if (conversion.choice == choice) row = &conversion;
  }
  Single Value = 0;
  auto formula_line = [&] {
    con.MoveCursor(row->formula_at.row, row->formula_at.column);
    con.PrintText(row->formula, Ending::NewLine);
  };
  auto compute = [&] {
    if (row->choice == kCelsius) {
      Value = con.Evaluate(Value, row->computed_at).Times(9).DividedBy(5).Plus(32).Store();
    } else {
      Value = con.Evaluate(Value, row->computed_at).Times(row->factor).Store();
    }
  };

  CalculationFrame();
  con.MoveCursor(2, row->title_column);
  con.PrintText(row->title, Ending::NewLine);
  con.MoveCursor(row->prompt_at.row, row->prompt_at.column);
  con.InputNumber(row->prompt, EntryForm::SameLine, Value);
  if (row->order == Order::FormulaFirst) {
    formula_line();
    compute();
  } else {
    compute();
    if (row->order == Order::ComputeFirst) formula_line();
  }
  con.MoveCursor(row->result_at.row, row->result_at.column);
  con.PrintText(row->result_text, Ending::Stay);
  con.PrintNumber(Value);
  con.PrintText(row->unit_text, Ending::NewLine);
  if (row->order == Order::FormulaLast) formula_line();
  ContinuePrompt(row->continue_at.row, row->continue_at.column, row->continue_prompt);
}

}  // namespace kryvon
