// SPDX-License-Identifier: MIT
// Choice 2: the compressor's pumping ratio from the suction and discharge gauge pressures.
#include "calculator/calculator.h"

namespace kryvon {

// Asks for the suction and discharge gauge pressures, adds 15 to each and shows how many times the
// first goes into the second. Every step is evaluated and stored through the console, which ends
// the program with a report if one overflows or divides by zero. Otherwise the screen waits for a
// line and control goes back to the menu.
void Calculator::PumpingRatioScreen() {
  Single Suction = 0;
  Single Discharge = 0;

  CalculationFrame();
  console_.MoveCursor(2, 28);
  console_.PrintText(" Calculating Pumping Ratio", Ending::NewLine);
  console_.MoveCursor(4, 28);
  console_.PrintText("Enter SUCTION line pressure. ", Ending::NewLine);
  console_.MoveCursor(6, 20);
  console_.InputNumber("----->", EntryForm::SameLine, Suction);
  // The sum replaces the entry, so the value printed and divided below is the absolute one: 60
  // becomes 75.
  Suction = console_.Evaluate(Suction).Plus(15).Store();
  console_.MoveCursor(6, 40);
  console_.PrintText("(15 lbs added for absolute =", Ending::Stay);
  console_.PrintNumber(Suction);
  console_.PrintText("lbs)", Ending::NewLine);
  console_.MoveCursor(8, 28);
  console_.PrintText("Enter DISCHARGE line pressure.", Ending::NewLine);
  console_.MoveCursor(10, 20);
  console_.InputNumber("----->", EntryForm::SameLine, Discharge);
  Discharge = console_.Evaluate(Discharge).Plus(15).Store();
  console_.MoveCursor(10, 40);
  console_.PrintText("(15 lbs added for absolute =", Ending::Stay);
  console_.PrintNumber(Discharge);
  console_.PrintText("lbs)", Ending::NewLine);
  // The ratio is reached in three stored steps. With 75 and 300 they are 75/75 = 1, 75/300 = 0.25
  // and 1/0.25 = 4, shown as 4:1. An entered suction of -15 gives 0/0 here, which is reported as
  // an overflow.
  const Single FirstQuotient = console_.Evaluate(Suction).DividedBy(Suction).Store();
  // A discharge entry of -15 makes this divisor zero and ends the program with "Division by zero".
  const Single SecondQuotient = console_.Evaluate(Suction).DividedBy(Discharge).Store();
  // Each Store rounds to Single, so dividing discharge by suction directly could differ in the
  // last digits.
  const Single PumpingRatio = console_.Evaluate(FirstQuotient).DividedBy(SecondQuotient).Store();
  console_.MoveCursor(12, 28);
  console_.PrintText(" PUMPING RATIO IS", Ending::Stay);
  console_.PrintNumber(PumpingRatio);
  console_.PrintText(":1", Ending::NewLine);
  console_.MoveCursor(14, 10);
  console_.PrintText(" The pumping ratio should not exceed a certain value for each",
                     Ending::NewLine);
  console_.MoveCursor(15, 10);
  console_.PrintText(" particular refrigerent. If the pumping ratio is too high, the",
                     Ending::NewLine);
  console_.MoveCursor(16, 10);
  console_.PrintText(" tempiture of the high-pressure vapor going past the exhaust valve",
                     Ending::NewLine);
  console_.MoveCursor(17, 10);
  console_.PrintText(" would overheat the mechanism and cause some of the oil in the",
                     Ending::NewLine);
  console_.MoveCursor(18, 10);
  console_.PrintText(" in the exhaust port to become carbonized.", Ending::NewLine);
  ContinuePrompt(20, 27, "<<press any key to continue>>");
}

}  // namespace kryvon
