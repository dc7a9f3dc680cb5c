// SPDX-License-Identifier: MIT
// The calculator: the main menu loop and its screens, written against the console operations.
#pragma once

#include "console/console.h"

namespace kryvon {

class Calculator {
 public:
  explicit Calculator(Console& console) : con(console) {}

  // Runs the main loop until the program ends, then gives back the start-up display.
  void Run();

 private:
  enum class Next { Menu, Conversion, PumpingRatio, Closing };

  Next MenuScreen();
  void CalculationFrame();
  void ContinuePrompt(int row, int column, std::string_view prompt);
  [[noreturn]] void ClosingScreen();
  void ConversionScreen(int choice);
  void PumpingRatioScreen();

  Console& con;
  Text AnswerText;
  int Choice = 0;
};

}  // namespace kryvon
