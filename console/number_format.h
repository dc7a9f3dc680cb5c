// SPDX-License-Identifier: MIT
// The number text of a Single: sign position, body in fixed or exponent form, trailing blank.
#pragma once

#include "console/types.h"

namespace kryvon {

// 3 to 14 characters: "-" or a blank, the body (seven significant digits at most, cut by the
// eighth digit with halves going away from zero), one blank.
Text FormatNumber(Single value);

}  // namespace kryvon
