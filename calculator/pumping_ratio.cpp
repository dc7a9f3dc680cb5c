// SPDX-License-Identifier: MIT
// Choice 2: the compressor's pumping ratio from the suction and discharge gauge pressures.
#include "calculator/calculator.h"

namespace kryvon {

void Calculator::PumpingRatioScreen() {
  Single Suction = 0;
  Single Discharge = 0;

  CalculationFrame();
  con.MoveCursor(2, 28);
  con.PrintText(" Calculating Pumping Ratio", Ending::NewLine);
  con.MoveCursor(4, 28);
  con.PrintText("Enter SUCTION line pressure. ", Ending::NewLine);
  con.MoveCursor(6, 20);
  con.InputNumber("----->", EntryForm::SameLine, Suction);
  Suction = con.Evaluate(Suction).Plus(15).Store();
  con.MoveCursor(6, 40);
  con.PrintText("(15 lbs added for absolute =", Ending::Stay);
  con.PrintNumber(Suction);
  con.PrintText("lbs)", Ending::NewLine);
  con.MoveCursor(8, 28);
  con.PrintText("Enter DISCHARGE line pressure.", Ending::NewLine);
  con.MoveCursor(10, 20);
  con.InputNumber("----->", EntryForm::SameLine, Discharge);
  Discharge = con.Evaluate(Discharge).Plus(15).Store();
  con.MoveCursor(10, 40);
  con.PrintText("(15 lbs added for absolute =", Ending::Stay);
  con.PrintNumber(Discharge);
  con.PrintText("lbs)", Ending::NewLine);
  const Single FirstQuotient = con.Evaluate(Suction).DividedBy(Suction).Store();
  const Single SecondQuotient = con.Evaluate(Suction).DividedBy(Discharge).Store();
  const Single PumpingRatio = con.Evaluate(FirstQuotient).DividedBy(SecondQuotient).Store();
  con.MoveCursor(12, 28);
  con.PrintText(" PUMPING RATIO IS", Ending::Stay);
  con.PrintNumber(PumpingRatio);
  con.PrintText(":1", Ending::NewLine);
  con.MoveCursor(14, 10);
  con.PrintText(" The pumping ratio should not exceed a certain value for each", Ending::NewLine);
  con.MoveCursor(15, 10);
  con.PrintText(" particular refrigerent. If the pumping ratio is too high, the", Ending::NewLine);
  con.MoveCursor(16, 10);
  con.PrintText(" tempiture of the high-pressure vapor going past the exhaust valve",
                Ending::NewLine);
  con.MoveCursor(17, 10);
  con.PrintText(" would overheat the mechanism and cause some of the oil in the", Ending::NewLine);
  con.MoveCursor(18, 10);
  con.PrintText(" in the exhaust port to become carbonized.", Ending::NewLine);
  ContinuePrompt(20, 27, "<<press any key to continue>>");
}

}  // namespace kryvon
