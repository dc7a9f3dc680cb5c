// SPDX-License-Identifier: MIT
// Keys as test output names them: "CtrlPageDown(0)", "Character(97)".
#pragma once

#include <ostream>

#include "console/key.h"

namespace kryvon {

inline void PrintTo(const Key& key, std::ostream* os) {
  *os << ToString(key.kind) << '(' << static_cast<int>(key.code) << ')';
}

}  // namespace kryvon
