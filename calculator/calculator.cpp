// SPDX-License-Identifier: MIT
// The main loop, the menu, the frame and prompt shared by the calculation screens, and the
// closing screen.
#include "calculator/calculator.h"

namespace kryvon {

void Calculator::Run() {
  try {
    for (;;) {
      switch (MenuScreen()) {
        case Next::Menu:
          break;
        case Next::Conversion:
          ConversionScreen(Choice);
          break;
        case Next::PumpingRatio:
          PumpingRatioScreen();
          break;
        case Next::Closing:
          ClosingScreen();
      }
    }
  } catch (const ProgramEnd&) {
  }
  con.ShowStartupDisplay();
}

Calculator::Next Calculator::MenuScreen() {
  con.ClearScreen();
  con.ClearScreen();
  con.SetScreenMode(9, 1, 1);
  con.SetPaletteEntry(2, 1);
  con.SetColors(14);
  con.DrawBox(50, 60, 200, 300);
  con.DrawBox(45, 55, 205, 305);
  con.MoveCursor(6, 8);
  con.SetColors(10, 1);
  con.PrintText("Given the choices", Ending::NewLine);
  con.MoveCursor(7, 8);
  con.PrintText("here, you have the", Ending::NewLine);
  con.MoveCursor(8, 8);
  con.PrintText("option to select", Ending::NewLine);
  con.MoveCursor(9, 8);
  con.PrintText("items 1 through 10", Ending::NewLine);
  con.MoveCursor(10, 8);
  con.PrintText("Each choice will", Ending::NewLine);
  con.MoveCursor(11, 8);
  con.PrintText("prompt you for an", Ending::NewLine);
  con.MoveCursor(12, 8);
  con.PrintText("input value. Once", Ending::NewLine);
  con.MoveCursor(13, 8);
  con.PrintText("the value is", Ending::NewLine);
  con.MoveCursor(14, 8);
  con.PrintText("entered, the", Ending::NewLine);
  con.MoveCursor(15, 8);
  con.PrintText("calculation will", Ending::NewLine);
  con.MoveCursor(16, 8);
  con.PrintText("be performed, an", Ending::NewLine);
  con.MoveCursor(17, 8);
  con.PrintText("answer given, and", Ending::NewLine);
  con.MoveCursor(18, 8);
  con.PrintText("you will be ", Ending::NewLine);
  con.MoveCursor(19, 8);
  con.PrintText("returned to this", Ending::NewLine);
  con.MoveCursor(20, 8);
  con.PrintText("this menu.", Ending::NewLine);
  con.SetColors(15, 1);
  con.DrawBox(10, 10, 630, 330);
  con.DrawBox(4, 4, 635, 335);
  con.DrawBox(10, 10, 630, 32);
  con.MoveCursor(2, 5);
  con.PrintText("VER. 2.00", Ending::NewLine);
  con.MoveCursor(2, 32);
  con.PrintText(" KRYVON CALCULATOR", Ending::NewLine);
  con.MoveCursor(2, 71);
  con.PrintText("10/20/91", Ending::NewLine);
  con.MoveCursor(4, 35);
  con.PrintText(" OPTIONS MENU", Ending::NewLine);
  con.SetColors(14, 1);
  con.MoveCursor(7, 28);
  con.PrintText(" 1.) Convert BTU/hr to Watts ", Ending::Comma);
  con.PrintText(AnswerText, Ending::NewLine);
  con.MoveCursor(8, 28);
  con.PrintText(" 2.) Calculate Pumping Ratio", Ending::NewLine);
  con.MoveCursor(9, 28);
  con.PrintText(" 3.) Convert BTU/m to HP    ", Ending::NewLine);
  con.MoveCursor(10, 28);
  con.PrintText(" 4.) Convert HP to Kiolwatts", Ending::NewLine);
  con.MoveCursor(11, 28);
  con.PrintText(" 5.) Convert Tons of Refrign. to BTU/m", Ending::NewLine);
  con.MoveCursor(12, 28);
  con.PrintText(" 6.) Convert Tons of Refrign. to HP", Ending::NewLine);
  con.MoveCursor(13, 28);
  con.PrintText(" 7.) Convert BTU/m to Kilowatts", Ending::NewLine);
  con.MoveCursor(14, 28);
  con.PrintText(" 8.) Convert HP to BTU/m    ", Ending::NewLine);
  con.MoveCursor(15, 28);
  con.PrintText(" 9.) Convert Celsius to Fahrenheit", Ending::NewLine);
  con.MoveCursor(16, 28);
  con.PrintText("10.) Quit and exit to DOS   ", Ending::NewLine);
  con.MoveCursor(22, 33);
  con.SetColors(6);
  con.PrintText(" Select by number", Ending::NewLine);
  con.MoveCursor(22, 62);
  con.PrintText("QTW Software", Ending::NewLine);
  con.MoveCursor(23, 62);
  con.SetColors(6);
  con.PrintText(KRYVON_MAKER_LOCATION, Ending::NewLine);
  con.SetColors(15);
  con.DrawCircle(600, 300, 11);
  con.MoveCursor(23, 74);
  con.PrintText("Q", Ending::NewLine);
  con.MoveCursor(22, 76);
  con.PrintText("T", Ending::NewLine);
  con.MoveCursor(23, 77);
  con.PrintText("W", Ending::NewLine);
  con.DrawCircle(610, 315, 10);
  con.DrawCircle(590, 315, 10);
  con.SetColors(15);
  con.MoveCursor(23, 29);
  con.InputText(" 1 2 3 4 5 6 7 8 9 or 10", EntryForm::NewLine, AnswerText);

  static constexpr std::string_view kChoices[] = {"1", "2", "3", "4", "5",
                                                  "6", "7", "8", "9", "10"};
  for (int choice = 1; choice <= 10; ++choice) {
    if (CompareText(AnswerText, kChoices[choice - 1]) == 0) {
      Choice = choice;
      return choice == 2 ? Next::PumpingRatio : choice == 10 ? Next::Closing : Next::Conversion;
    }
  }
  if (CompareText(AnswerText, "10") > 0 || CompareText(AnswerText, "1") < 0) return Next::Menu;
  // Answers that sort strictly between "1" and "10", such as "1." and "1-5", run choice 1.
  Choice = 1;
  return Next::Conversion;
}

void Calculator::CalculationFrame() {
  con.ClearScreen();
  con.DrawBox(10, 10, 630, 330);
  con.DrawBox(10, 10, 630, 30);
}

void Calculator::ContinuePrompt(int row, int column, std::string_view prompt) {
  con.MoveCursor(row, column);
  con.InputText(prompt, EntryForm::SameLine, AnswerText);
}

void Calculator::ClosingScreen() {
  con.ClearScreen();
  con.MoveCursor(7, 10);
  con.PrintText(" Thanks for using KRYVON ver. 2.00.", Ending::NewLine);
  con.MoveCursor(12, 20);
  con.PrintText(" Address your questions and comments to:", Ending::NewLine);
  con.MoveCursor(13, 33);
  con.PrintText(KRYVON_CONTACT_NAME, Ending::NewLine);
  con.MoveCursor(14, 28);
  con.PrintText(KRYVON_CONTACT_ADDRESS1, Ending::NewLine);
  con.MoveCursor(15, 26);
  con.PrintText(KRYVON_CONTACT_ADDRESS2, Ending::NewLine);
  con.MoveCursor(20, 25);
  con.InputText(" press any key when finished", EntryForm::NewLine, AnswerText);
  con.EndProgram();
}

}  // namespace kryvon
