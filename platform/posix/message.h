// SPDX-License-Identifier: MIT
// The program's messages on standard error: one line each, "kryvon: " first.
#pragma once

#include <string>
#include <string_view>

namespace kryvon {

// `text` with every byte outside printable ASCII written as \xNN (and a backslash as \\), so that
// a value from outside (a setting, a folder name) cannot send the terminal escape sequences.
std::string Printable(std::string_view text);

// Writes "kryvon: " + `line` + a line feed on standard error, in one write.
void ReportError(std::string_view line);

}  // namespace kryvon
