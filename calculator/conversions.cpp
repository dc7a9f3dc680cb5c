// SPDX-License-Identifier: MIT
// The eight unit conversions: one table, one recipe.
#include "calculator/conversions.h"

#include "calculator/calculator.h"

namespace kryvon {

// One row per conversion: title column and text; prompt row, column and text; how it computes;
// order; formula row, column and text; result row and column, leading and unit texts; continue
// prompt.
// clang-format off
constexpr std::array<Conversion, 8> kConversions{{
    {28, "Converting BTU/hr To Watts", {5, 30}, "BTU per Hour",
     [](Formula value) { return value.Times(0.29287f).Store(); }, Order::FormulaFirst,
     {8, 28}, "Formula = BTU/hr (x) .29287",
     {12, 24}, "BTUs Coverted to Watts =", "watts",
     {22, 28}, "<<press any key to continue>>", Place::current()},
    {30, "Converting BTU/m to HP", {4, 32}, "BTU per minute",
     [](Formula value) { return value.Times(0.02357f).Store(); }, Order::FormulaFirst,
     {6, 29}, "Formula = BTU/min (x) .02357",
     {8, 24}, " Converted to HP is", "Horsepower",
     {20, 25}, "<<press any key to continue>> ", Place::current()},
    {28, "Converting HP to Kilowatts", {4, 34}, "Horsepower",
     [](Formula value) { return value.Times(0.746f).Store(); }, Order::ComputeFirst,
     {6, 30}, "Formula =  Hp (x) .746",
     {8, 28}, "Converts to ", "Kilowatts",
     {20, 25}, "<<press any key to continue>> ", Place::current()},
    {19, " Converting Tons of Refrigeration to BTU/m", {4, 26}, "Tons of Refrigeration",
     [](Formula value) { return value.Times(200.0f).Store(); }, Order::ComputeFirst,
     {6, 30}, "Formula = Tr (x) 200",
     {8, 24}, "Converts to ", "BTU per minute",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {21, " Converting Tons of Refrigeration to HP", {4, 28}, "Tons of Refrigeration",
     [](Formula value) { return value.Times(4.716f).Store(); }, Order::ComputeFirst,
     {6, 30}, "Fromula = Tr (x) 4.716",
     {8, 27}, "Converts to ", "Horsepower",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {27, " Converting BTU/m to Kilowatts", {4, 32}, "BTU per Minute",
     [](Formula value) { return value.Times(0.01757f).Store(); }, Order::ComputeFirst,
     {6, 29}, "Formula = BTU/min (x) .01757",
     {9, 28}, "Converts to ", "Kilowatts",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {25, " Converting Horsepower to BTU/m", {4, 33}, "Horsepower",
     [](Formula value) { return value.Times(42.44f).Store(); }, Order::ComputeFirst,
     {6, 30}, " Formula = Hp (x) 42.44",
     {9, 25}, "Converts to ", "BTU per minute",
     {20, 25}, "<<press any key to continue>>", Place::current()},
    {24, "Converting Celsius to Fahrenheit", {4, 30}, "Degrees Celsius",
     [](Formula value) { return value.Times(9).DividedBy(5).Plus(32).Store(); }, Order::FormulaLast,
     {11, 30}, "Formula = Tf=Tc*9/5+32",
     {9, 22}, " Converts to ", "degrees Fahrenheit.",
     {20, 25}, "<<press any key to continue>>", Place::current()},
}};
// clang-format on

void Calculator::ConversionScreen(const Conversion& row) {
  // Holds first the number entered and then the result, so compute must run exactly once, after
  // the input and before the number is printed.
  Single Value = 0;
  // Kept as a lambda because the row's order decides at which of three moments the line is
  // printed.
  auto formula_line = [&] {
    console_.MoveCursor(row.formula_at.row, row.formula_at.column);
    console_.PrintText(row.formula, Ending::NewLine);
  };
  // The row's own place goes with the value, so an overflow is reported at an address that belongs
  // to this conversion, although all eight share this line. Worked for Celsius: 100 times 9 is
  // 900, divided by 5 is 180, plus 32 is 212, which Store rounds to Single.
  auto compute = [&] { Value = row.compute(console_.Evaluate(Value, row.computed_at)); };

  CalculationFrame();
  console_.MoveCursor(2, row.title_column);
  console_.PrintText(row.title, Ending::NewLine);
  console_.MoveCursor(row.prompt_at.row, row.prompt_at.column);
  // Asks again until a number is accepted. A break or the end of the input throws instead, so
  // nothing below runs without a value.
  console_.InputNumber(row.prompt, EntryForm::SameLine, Value);
  // The order shows when the computation fails: with FormulaFirst the formula is already on the
  // screen above the report, while with ComputeFirst the program ends before it is printed.
  if (row.order == Order::FormulaFirst) {
    formula_line();
    compute();
  } else {
    compute();
    // FormulaLast prints nothing here; its line waits until the result is out.
    if (row.order == Order::ComputeFirst) formula_line();
  }
  console_.MoveCursor(row.result_at.row, row.result_at.column);
  // Stay leaves the cursor behind the text, so the number and its unit continue on the same line.
  console_.PrintText(row.result_text, Ending::Stay);
  console_.PrintNumber(Value);
  console_.PrintText(row.unit_text, Ending::NewLine);
  // Used by the Celsius row, whose formula on row 11 stands below the result on row 9.
  if (row.order == Order::FormulaLast) formula_line();
  // Holds the result on the screen until a line is entered; after the return, Run draws the menu
  // over it.
  ContinuePrompt(row.continue_at.row, row.continue_at.column, row.continue_prompt);
}

}  // namespace kryvon
