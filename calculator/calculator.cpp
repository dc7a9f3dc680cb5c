// SPDX-License-Identifier: MIT
// The main loop, the menu, the frame and prompt shared by the calculation screens, and the
// closing screen.
#include "calculator/calculator.h"

#include "calculator/conversions.h"

namespace kryvon {

// Runs the program as a loop: the menu screen returns which screen comes next, Run calls it, and
// the menu is drawn again. The screens draw and ask through the one console and share AnswerText,
// which every text prompt overwrites. No screen returns an exit flag. The program ends when the
// console throws ProgramEnd, be it from the closing screen, a prompt or a failed operation, and
// Run catches it here.
void Calculator::Run() {
  try {
    for (;;) {
      const Next next = MenuScreen();
      switch (next.kind) {
        case Next::Kind::Menu:
          break;
        case Next::Kind::Conversion:
          // The pointer is set here because each kChoices entry of this kind carries a table row.
          ConversionScreen(*next.conversion);
          break;
        case Next::Kind::PumpingRatio:
          PumpingRatioScreen();
          break;
        case Next::Kind::Closing:
          // Needs no break: ClosingScreen never returns.
          ClosingScreen();
      }
    }
  } catch (const ProgramEnd&) {
  }
  // Reached only through ProgramEnd, as the loop has no other way out. Any other exception passes
  // Run by and leaves this undone.
  console_.ShowStartupDisplay();
}

Calculator::Next Calculator::MenuScreen() {
  // On a later pass this wipes the previous screen. While the console is not in graphics it only
  // has the text display shown.
  console_.ClearScreen();
  console_.ClearScreen();
  // The visible page is left out and so follows the active one: page 1 is both drawn on and shown.
  console_.SetScreenMode(9, 1, 1);
  console_.SetPaletteEntry(2, 1);
  console_.SetColors(14);
  console_.DrawBox(50, 60, 200, 300);
  console_.DrawBox(45, 55, 205, 305);
  console_.MoveCursor(6, 8);
  // The second argument recolours palette entry 0, the background of the whole screen, while the
  // first affects only what is drawn from here on.
  console_.SetColors(10, 1);
  console_.PrintText("Given the choices", Ending::NewLine);
  console_.MoveCursor(7, 8);
  console_.PrintText("here, you have the", Ending::NewLine);
  console_.MoveCursor(8, 8);
  console_.PrintText("option to select", Ending::NewLine);
  console_.MoveCursor(9, 8);
  console_.PrintText("items 1 through 10", Ending::NewLine);
  console_.MoveCursor(10, 8);
  console_.PrintText("Each choice will", Ending::NewLine);
  console_.MoveCursor(11, 8);
  console_.PrintText("prompt you for an", Ending::NewLine);
  console_.MoveCursor(12, 8);
  console_.PrintText("input value. Once", Ending::NewLine);
  console_.MoveCursor(13, 8);
  console_.PrintText("the value is", Ending::NewLine);
  console_.MoveCursor(14, 8);
  console_.PrintText("entered, the", Ending::NewLine);
  console_.MoveCursor(15, 8);
  console_.PrintText("calculation will", Ending::NewLine);
  console_.MoveCursor(16, 8);
  console_.PrintText("be performed, an", Ending::NewLine);
  console_.MoveCursor(17, 8);
  console_.PrintText("answer given, and", Ending::NewLine);
  console_.MoveCursor(18, 8);
  console_.PrintText("you will be ", Ending::NewLine);
  console_.MoveCursor(19, 8);
  console_.PrintText("returned to this", Ending::NewLine);
  console_.MoveCursor(20, 8);
  console_.PrintText("this menu.", Ending::NewLine);
  console_.SetColors(15, 1);
  console_.DrawBox(10, 10, 630, 330);
  console_.DrawBox(4, 4, 635, 335);
  console_.DrawBox(10, 10, 630, 32);
  console_.MoveCursor(2, 5);
  console_.PrintText("VER. 2.00", Ending::NewLine);
  console_.MoveCursor(2, 32);
  console_.PrintText(" KRYVON CALCULATOR", Ending::NewLine);
  console_.MoveCursor(2, 71);
  console_.PrintText("10/20/91", Ending::NewLine);
  console_.MoveCursor(4, 35);
  console_.PrintText(" OPTIONS MENU", Ending::NewLine);
  console_.SetColors(14, 1);
  console_.MoveCursor(7, 28);
  // The text is 29 characters long from column 28, so it ends at column 57. There the comma ending
  // starts a new line instead of padding, and the previous answer appears at the start of row 8.
  console_.PrintText(" 1.) Convert BTU/hr to Watts ", Ending::Comma);
  console_.PrintText(AnswerText, Ending::NewLine);
  console_.MoveCursor(8, 28);
  console_.PrintText(" 2.) Calculate Pumping Ratio", Ending::NewLine);
  console_.MoveCursor(9, 28);
  console_.PrintText(" 3.) Convert BTU/m to HP    ", Ending::NewLine);
  console_.MoveCursor(10, 28);
  console_.PrintText(" 4.) Convert HP to Kiolwatts", Ending::NewLine);
  console_.MoveCursor(11, 28);
  console_.PrintText(" 5.) Convert Tons of Refrign. to BTU/m", Ending::NewLine);
  console_.MoveCursor(12, 28);
  console_.PrintText(" 6.) Convert Tons of Refrign. to HP", Ending::NewLine);
  console_.MoveCursor(13, 28);
  console_.PrintText(" 7.) Convert BTU/m to Kilowatts", Ending::NewLine);
  console_.MoveCursor(14, 28);
  console_.PrintText(" 8.) Convert HP to BTU/m    ", Ending::NewLine);
  console_.MoveCursor(15, 28);
  console_.PrintText(" 9.) Convert Celsius to Fahrenheit", Ending::NewLine);
  console_.MoveCursor(16, 28);
  console_.PrintText("10.) Quit and exit to DOS   ", Ending::NewLine);
  console_.MoveCursor(22, 33);
  console_.SetColors(6);
  console_.PrintText(" Select by number", Ending::NewLine);
  console_.MoveCursor(22, 62);
  console_.PrintText("QTW Software", Ending::NewLine);
  console_.MoveCursor(23, 62);
  console_.SetColors(6);
  console_.PrintText(KRYVON_MAKER_LOCATION, Ending::NewLine);
  console_.SetColors(15);
  console_.DrawCircle(600, 300, 11);
  console_.MoveCursor(23, 74);
  console_.PrintText("Q", Ending::NewLine);
  console_.MoveCursor(22, 76);
  console_.PrintText("T", Ending::NewLine);
  console_.MoveCursor(23, 77);
  console_.PrintText("W", Ending::NewLine);
  console_.DrawCircle(610, 315, 10);
  console_.DrawCircle(590, 315, 10);
  console_.SetColors(15);
  console_.MoveCursor(23, 29);
  // Returns only with an accepted answer, which replaces the one printed above.
  console_.InputText(" 1 2 3 4 5 6 7 8 9 or 10", EntryForm::NewLine, AnswerText);

  using Kind = Next::Kind;
  // Paired by index with kChoices below, so both lists must keep the same length and order.
  static constexpr std::string_view kAnswers[] = {"1", "2", "3", "4", "5",
                                                  "6", "7", "8", "9", "10"};
  // Choices 2 and 10 use no table row. From choice 3 to 9 the row is the choice less 2: choice 3
  // runs kConversions[1].
  static constexpr Next kChoices[] = {
      {Kind::Conversion, &kConversions[0]}, {Kind::PumpingRatio},
      {Kind::Conversion, &kConversions[1]}, {Kind::Conversion, &kConversions[2]},
      {Kind::Conversion, &kConversions[3]}, {Kind::Conversion, &kConversions[4]},
      {Kind::Conversion, &kConversions[5]}, {Kind::Conversion, &kConversions[6]},
      {Kind::Conversion, &kConversions[7]}, {Kind::Closing},
  };
  for (std::size_t choice = 0; choice < std::size(kAnswers); ++choice) {
    if (CompareText(AnswerText, kAnswers[choice]) == 0) return kChoices[choice];
  }
  // The order is that of text, not of numbers: "11" and "2x" sort after "10" and "0" before "1",
  // so all three return the default Next, which shows the menu again.
  if (CompareText(AnswerText, "10") > 0 || CompareText(AnswerText, "1") < 0) return {};
  // Answers that sort strictly between "1" and "10", such as "1." and "1-5", run choice 1.
  return kChoices[0];
}

// Must come before a screen's own text, since it clears the page. The second box shares its top
// and sides with the first, so it adds only the line at y = 30 that sets the title apart.
void Calculator::CalculationFrame() {
  console_.ClearScreen();
  console_.DrawBox(10, 10, 630, 330);
  console_.DrawBox(10, 10, 630, 30);
}

// Waits for a whole entered line, not a single key. The answer decides nothing, but it stays in
// AnswerText and the next menu prints it.
void Calculator::ContinuePrompt(int row, int column, std::string_view prompt) {
  console_.MoveCursor(row, column);
  console_.InputText(prompt, EntryForm::SameLine, AnswerText);
}

void Calculator::ClosingScreen() {
  console_.ClearScreen();
  console_.MoveCursor(7, 10);
  console_.PrintText(" Thanks for using KRYVON ver. 2.00.", Ending::NewLine);
  console_.MoveCursor(12, 20);
  console_.PrintText(" Address your questions and comments to:", Ending::NewLine);
  console_.MoveCursor(13, 33);
  console_.PrintText(KRYVON_CONTACT_NAME, Ending::NewLine);
  console_.MoveCursor(14, 28);
  console_.PrintText(KRYVON_CONTACT_ADDRESS1, Ending::NewLine);
  console_.MoveCursor(15, 26);
  console_.PrintText(KRYVON_CONTACT_ADDRESS2, Ending::NewLine);
  console_.MoveCursor(20, 25);
  // The answer is ignored; the prompt only holds the screen until a line is entered.
  console_.InputText(" press any key when finished", EntryForm::NewLine, AnswerText);
  // Throws ProgramEnd, which keeps the [[noreturn]] promise, so nothing may follow it.
  console_.EndProgram();
}

}  // namespace kryvon
