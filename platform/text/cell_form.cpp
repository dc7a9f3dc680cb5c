// SPDX-License-Identifier: MIT
#include "platform/text/cell_form.h"

namespace kryvon {

// Names match whole and case-sensitively: "Box", "boxes" and an empty name all fall through to the
// final nullopt.
std::optional<CellForm> CellFormNamed(std::string_view name) {
  if (name == "braille") return CellForm::Braille;
  if (name == "ascii") return CellForm::Ascii;
  if (name == "blank") return CellForm::Blank;
  if (name == "box") return CellForm::Box;
  return std::nullopt;
}

}  // namespace kryvon
