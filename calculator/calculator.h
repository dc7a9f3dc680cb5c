// SPDX-License-Identifier: MIT
// The calculator: the main menu loop and its screens, written against the console operations.
#pragma once

#include "console/console.h"

namespace kryvon {

struct Conversion;

class Calculator {
 public:
  explicit Calculator(Console& console) : console_(console) {}

  // Runs the main loop until the program ends, then gives back the start-up display.
  void Run();

 private:
  // What a menu answer runs.
  struct Next {
    enum class Kind : std::uint8_t { Menu, Conversion, PumpingRatio, Closing };
    Kind kind = Kind::Menu;
    const Conversion* conversion = nullptr;  // the row, for Kind::Conversion
  };

  Next MenuScreen();
  void CalculationFrame();
  void ContinuePrompt(int row, int column, std::string_view prompt);
  [[noreturn]] void ClosingScreen();
  void ConversionScreen(const Conversion& row);
  void PumpingRatioScreen();

  Console& console_;
  Text AnswerText;
};

}  // namespace kryvon
