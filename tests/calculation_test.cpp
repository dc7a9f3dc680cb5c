// SPDX-License-Identifier: MIT
// The calculation screens end to end: a choice, a value, and the rows read back from the picture.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/program_run.h"
#include "tests/support/screen_reader.h"

namespace kryvon {
namespace {

using testing::ReadText;
using testing::RowText;
using testing::RunProgram;
using testing::Snapshots;

// Rows and columns count from 1, as on the screen. The text's length is also the number of cells
// read back, so it must hold one byte per cell, and a trailing space is a real check that the cell
// there is blank.
struct Shown {
  int row, column;
  std::string text;
};

// A run of one conversion: what is typed at the menu, what is typed at the value prompt, and what
// must then be visible.
struct ConversionCase {
  const char* name;
  const char* choice;
  const char* value;
  // Must not be empty, and the last entry has a second role: the test finds the screen by it. A
  // text that an earlier screen also shows at that place would pick the wrong picture.
  std::vector<Shown> shown;  // on the screen while the continue prompt waits
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes. It has to stay in the namespace of the type it prints.
void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.name;
}

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

// All texts are checked on a single picture, so they must be visible together, not merely one
// after another during the run.
TEST_P(ConversionTest, ShowsTitlePromptFormulaAndResult) {
  const ConversionCase& c = GetParam();
  // After the value, one Enter answers the continue prompt, 10 is entered at the menu, and a last
  // Enter follows. The value may itself contain "\r": "abc\r2" types two entries at the same
  // prompt.
  const auto run = RunProgram(std::string(c.choice) + "\r" + c.value + "\r\r10\r\r");
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  // The screen while the continue prompt waits: the first to show the last of the texts (the
  // continue prompt or the result, which only that screen has), then the menu again.
  Snapshots shots(run.snapshots);
  const Shown& last = c.shown.back();
  const Page& page = shots.Next(last.row, last.column, last.text);
  for (const Shown& t : c.shown) {
    EXPECT_EQ(ReadText(page, t.row, t.column, static_cast<int>(t.text.size())), t.text)
        << "row " << t.row << " column " << t.column;
  }
  shots.Next(23, 29, " 1 2 3 4 5 6 7 8 9 or 10? ");  // back at the menu
}

// Two spellings of the prompt, differing in the space before the question mark. Choices 3 and 4
// show the spaced one, the other conversions the plain one.
const std::string kContinue = "<<press any key to continue>>? ";
const std::string kContinueSpaced = "<<press any key to continue>> ? ";

// Texts are compared character by character, so spelling and spacing are part of what is expected.
// Two cases sit at the limits of a Single: 2E-38 * .01757 is below the smallest normal value and
// keeps fewer digits, hence 3.513994E-40; 1.8E+38 * 9 is beyond the largest Single, yet the final
// 3.24E+38 fits and is shown. The lambda makes each case name part of the test name, so names must
// be unique and have only letters and digits here.
INSTANTIATE_TEST_SUITE_P(
    Choices, ConversionTest,
    ::testing::Values(
        ConversionCase{"BtuHourToWatts12000",
                       "1",
                       "12000",
                       {{2, 28, "Converting BTU/hr To Watts"},
                        {5, 30, "BTU per Hour? 12000 "},
                        {8, 28, "Formula = BTU/hr (x) .29287 "},
                        {12, 24, "BTUs Coverted to Watts = 3514.44 watts "},
                        {22, 28, kContinue}}},
        ConversionCase{"BtuHourToWatts1000",
                       "1",
                       "1000",
                       {{12, 24, "BTUs Coverted to Watts = 292.87 watts "}}},
        ConversionCase{"BtuMinuteToHp",
                       "3",
                       "100",
                       {{2, 30, "Converting BTU/m to HP"},
                        {4, 32, "BTU per minute? 100"},
                        {6, 29, "Formula = BTU/min (x) .02357"},
                        {8, 24, " Converted to HP is 2.357 Horsepower "},
                        {20, 25, kContinueSpaced}}},
        ConversionCase{"HpToKilowatts",
                       "4",
                       "1",
                       {{2, 28, "Converting HP to Kilowatts"},
                        {4, 34, "Horsepower? 1"},
                        {6, 30, "Formula =  Hp (x) .746"},
                        {8, 28, "Converts to  .746 Kilowatts "},
                        {20, 25, kContinueSpaced}}},
        ConversionCase{"TonsToBtuMinute",
                       "5",
                       "3",
                       {{2, 19, " Converting Tons of Refrigeration to BTU/m"},
                        {4, 26, "Tons of Refrigeration? 3"},
                        {6, 30, "Formula = Tr (x) 200"},
                        {8, 24, "Converts to  600 BTU per minute "},
                        {20, 25, kContinue}}},
        ConversionCase{"TonsToHp",
                       "6",
                       "3",
                       {{2, 21, " Converting Tons of Refrigeration to HP"},
                        {4, 28, "Tons of Refrigeration? 3"},
                        {6, 30, "Fromula = Tr (x) 4.716"},
                        {8, 27, "Converts to  14.148 Horsepower "},
                        {20, 25, kContinue}}},
        ConversionCase{"BtuMinuteToKilowattsSubnormal",
                       "7",
                       "2E-38",
                       {{2, 27, " Converting BTU/m to Kilowatts"},
                        {4, 32, "BTU per Minute? 2E-38"},
                        {6, 29, "Formula = BTU/min (x) .01757"},
                        {9, 28, "Converts to  3.513994E-40 Kilowatts "},
                        {20, 25, kContinue}}},
        ConversionCase{"HpToBtuMinute",
                       "8",
                       "1",
                       {{2, 25, " Converting Horsepower to BTU/m"},
                        {4, 33, "Horsepower? 1"},
                        {6, 30, " Formula = Hp (x) 42.44"},
                        {9, 25, "Converts to  42.44 BTU per minute "},
                        {20, 25, kContinue}}},
        ConversionCase{"Celsius100",
                       "9",
                       "100",
                       {{2, 24, "Converting Celsius to Fahrenheit"},
                        {4, 30, "Degrees Celsius? 100"},
                        {9, 22, " Converts to  212 degrees Fahrenheit. "},
                        {11, 30, "Formula = Tf=Tc*9/5+32"},
                        {20, 25, kContinue}}},
        ConversionCase{
            "Celsius37", "9", "37", {{9, 22, " Converts to  98.6 degrees Fahrenheit. "}}},
        ConversionCase{"Celsius0", "9", "0", {{9, 22, " Converts to  32 degrees Fahrenheit. "}}},
        ConversionCase{
            "CelsiusMinus40", "9", "-40", {{9, 22, " Converts to -40 degrees Fahrenheit. "}}},
        ConversionCase{"CelsiusHugeWithoutOverflow",
                       "9",
                       "4E+37",
                       {{9, 22, " Converts to  7.2E+37 degrees Fahrenheit. "}}},
        ConversionCase{"Celsius18E37",
                       "9",
                       "1.8E+38",
                       {{9, 22, " Converts to  3.24E+38 degrees Fahrenheit. "}}},
        ConversionCase{"RejectedEntryIsAskedAgain",
                       "4",
                       "abc\r2",
                       {{4, 34, "Horsepower? abc"},
                        {5, 1, "Redo from start"},
                        {6, 1, "Horsepower? 2 "},
                        {8, 28, "Converts to  1.492 Kilowatts "}}}),
    [](const auto& test) { return test.param.name; });

struct RatioCase {
  const char* name;
  const char* suction;
  const char* discharge;
  std::vector<Shown> shown;
};

void PrintTo(const RatioCase& c, std::ostream* os) {
  *os << c.name;
}

class PumpingRatioTest : public ::testing::TestWithParam<RatioCase> {};

// Unlike the conversions, the screen is found by its continue prompt and not by the last text, so
// the order of the entries in a case does not matter.
TEST_P(PumpingRatioTest, ShowsAbsolutePressuresAndTheRatio) {
  const RatioCase& c = GetParam();
  // Choice 2 asks for two values, so two entries come before the Enter that answers the continue
  // prompt.
  const auto run = RunProgram(std::string("2\r") + c.suction + "\r" + c.discharge + "\r\r10\r\r");
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  Snapshots shots(run.snapshots);
  const Page& page = shots.Next(20, 27, "<<press any key to continue>>? ");
  for (const Shown& t : c.shown) {
    EXPECT_EQ(ReadText(page, t.row, t.column, static_cast<int>(t.text.size())), t.text)
        << "row " << t.row << " column " << t.column;
  }
}

// Both pressures get 15 added before the division: 20 and 150 give 165 / 35. The expected
// 4.714285, not 4.714286, and 8.599999 for 301 / 35 pin the rounding of stored intermediate
// quotients; a direct division would show other last digits. A minus sign takes the place of the
// leading space, as in 115 / -5 = -23. In the last case the text from column 40 ends at column 67,
// and the number with its two spaces needs 14 cells, one more than the row has left, so it moves
// down whole.
INSTANTIATE_TEST_SUITE_P(
    Pressures, PumpingRatioTest,
    ::testing::Values(
        RatioCase{"Suction20Discharge150",
                  "20",
                  "150",
                  {{2, 28, " Calculating Pumping Ratio"},
                   {4, 28, "Enter SUCTION line pressure. "},
                   {6, 20, "----->? 20"},
                   {6, 40, "(15 lbs added for absolute = 35 lbs)"},
                   {8, 28, "Enter DISCHARGE line pressure."},
                   {10, 20, "----->? 150"},
                   {10, 40, "(15 lbs added for absolute = 165 lbs)"},
                   {12, 28, " PUMPING RATIO IS 4.714285 :1"},
                   {14, 10, " The pumping ratio should not exceed a certain value for each"},
                   {15, 10, " particular refrigerent. If the pumping ratio is too high, the"},
                   {16, 10, " tempiture of the high-pressure vapor going past the exhaust valve"},
                   {17, 10, " would overheat the mechanism and cause some of the oil in the"},
                   {18, 10, " in the exhaust port to become carbonized."},
                   {20, 27, "<<press any key to continue>>? "}}},
        RatioCase{
            "Suction20Discharge286", "20", "286", {{12, 28, " PUMPING RATIO IS 8.599999 :1"}}},
        RatioCase{"Suction35Discharge180", "35", "180", {{12, 28, " PUMPING RATIO IS 3.9 :1"}}},
        RatioCase{
            "NegativeSuction",
            "-20",
            "100",
            {{6, 40, "(15 lbs added for absolute =-5 lbs)"}, {12, 28, " PUMPING RATIO IS-23 :1"}}},
        RatioCase{"LongNumberMovesToTheNextRow",
                  "123456789",
                  "20",
                  {{6, 40, "(15 lbs added for absolute =  "}, {7, 1, " 1.234568E+08 lbs)"}}}),
    [](const auto& test) { return test.param.name; });

// The input holds all the keys of the run and ends with the entry that causes the fault, so no
// keys are left for a later prompt.
struct FaultCase {
  const char* name;
  const char* input;
  // The row where the report starts, at column 1.
  int report_row;
  const char* message;
  int empty_row;  // a row that the failing screen never reached
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class ArithmeticFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A fault is an expected end of the program: the exit status stays 0 and the report remains on the
// last picture.
TEST_P(ArithmeticFaultTest, EndsWithTheReport) {
  const FaultCase& c = GetParam();
  const auto run = RunProgram(c.input);
  EXPECT_EQ(run.exit_status, 0);
  const Snapshots shots(run.snapshots);
  const Page& page = shots.Last();
  const std::string expected = std::string(c.message) + " in module KRYVON2A at address ";
  // Ten more cells: an address of nine characters, four on each side of a colon, and the blank
  // after it.
  const int length = static_cast<int>(expected.size()) + 10;
  const std::string report = ReadText(page, c.report_row, 1, length);
  EXPECT_EQ(report.substr(0, expected.size()), expected) << report;
  // Counted from the end: the blank, four characters, then the colon. The address itself is left
  // open, and only its shape is checked.
  EXPECT_EQ(report[report.size() - 6], ':') << report;
  EXPECT_EQ(report.back(), ' ') << report;
  // Inside the frame's side lines, the screen never reached this row.
  EXPECT_EQ(ReadText(page, c.empty_row, 3, 76), std::string(76, ' '));
}

// 200 * 2E+36 = 4E+38 exceeds the largest Single, about 3.4E+38, and so does 1.9E+38 * 9 / 5 =
// 3.42E+38. The empty rows pin the order of work: tons fail before the formula in row 6 is
// written, Celsius before the result in row 9. A pressure of -15 becomes 0 once 15 is added, and
// the message depends on which of the two is zero.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArithmeticFaultTest,
    ::testing::Values(FaultCase{"TonsOverflowBeforeTheFormula", "5\r2E+36\r", 5, "Overflow", 6},
                      FaultCase{"CelsiusOverflow", "9\r1.9E+38\r", 5, "Overflow", 9},
                      FaultCase{"SuctionMinus15IsZeroOverZero", "2\r-15\r20\r", 12, "Overflow", 14},
                      FaultCase{"DischargeMinus15", "2\r20\r-15\r", 12, "Division by zero", 14}),
    [](const auto& test) { return test.param.name; });

// Five faults at five different places in the program must report five different addresses, even
// where the message is the same.
TEST(ArithmeticFault, EachPlaceHasItsOwnAddress) {
  std::set<std::string> addresses;
  for (const char* input :
       {"5\r2E+36\r", "6\r1E38\r", "9\r1.9E+38\r", "2\r-15\r20\r", "2\r20\r-15\r"}) {
    const auto run = RunProgram(input);
    const Snapshots shots(run.snapshots);
    const Page& page = shots.Last();
    // The reports stand in different rows, so the whole picture is searched instead of a fixed
    // row.
    for (int row = 1; row <= 24; ++row) {
      const std::string text = RowText(page, row);
      // The searched text is 12 characters long, which is the offset to the nine characters of the
      // address.
      if (const auto at = text.find(" at address "); at != std::string::npos)
        addresses.insert(text.substr(at + 12, 9));
    }
  }
  // The set drops duplicates, so a shared address and a run without a report both make the count
  // too small.
  EXPECT_EQ(addresses.size(), 5u);
}

}  // namespace
}  // namespace kryvon
