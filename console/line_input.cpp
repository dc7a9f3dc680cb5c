// SPDX-License-Identifier: MIT
// Prompted entry: prompt, "? ", the line editor, the entry form, the parse and the retry.
#include "console/arithmetic.h"
#include "console/console.h"
#include "console/number_parse.h"

namespace kryvon {

// A parse either accepts the line or rejects it, with a reason or with "Redo from start" alone.
struct Console::ParseOutcome {
  bool accepted = false;
  std::string_view reason;  // empty: "Redo from start" alone
};

template <typename Parse>
void Console::PromptedEntry(std::string_view prompt, EntryForm form, Parse parse) {
  for (;;) {
    WriteTeletype(prompt);
    WriteTeletype("? ");
    const Text line = EditLine();
    if (form == EntryForm::NewLine) screen_.NewLine();
    const ParseOutcome outcome = parse(line);
    if (outcome.accepted) return;
    if (!outcome.reason.empty()) {
      screen_.NewLine();
      WriteTeletype(outcome.reason);
    }
    screen_.NewLine();
    WriteTeletype("Redo from start");
    screen_.NewLine();
  }
}

void Console::InputText(std::string_view prompt, EntryForm form, Text& target) {
  PromptedEntry(prompt, form, [&target](const Text& line) {
    std::optional<Text> answer = ParseTextAnswer(line);
    if (!answer) return ParseOutcome{};
    target = std::move(*answer);
    return ParseOutcome{true, {}};
  });
}

void Console::InputNumber(std::string_view prompt, EntryForm form, Single& target) {
  PromptedEntry(prompt, form, [&target](const Text& line) {
    const NumberParse number = ParseNumber(line);
    switch (number.status) {
      case NumberParseStatus::Value:
        target = number.value;
        return ParseOutcome{true, {}};
      case NumberParseStatus::Overflow:
        return ParseOutcome{false, kOverflow};
      case NumberParseStatus::TypeMismatch:
        return ParseOutcome{false, "Type mismatch"};
      case NumberParseStatus::Redo:
        break;
    }
    return ParseOutcome{};
  });
}

}  // namespace kryvon
