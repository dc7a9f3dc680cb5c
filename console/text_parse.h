// SPDX-License-Identifier: MIT
// The text parse of a typed line, and the byte order of texts.
#pragma once

#include <optional>
#include <string_view>

#include "console/types.h"

namespace kryvon {

// The one text answer on the line, or nothing when the line must be typed again
// ("Redo from start"): a comma outside double quotes, or characters after a closing quote.
std::optional<Text> ParseTextAnswer(std::string_view line);

// -1, 0 or 1: a against b, byte by byte as unsigned values, the shorter text lesser on a tie.
int CompareText(std::string_view a, std::string_view b);

}  // namespace kryvon
