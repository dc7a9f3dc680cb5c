// SPDX-License-Identifier: MIT
// What the console's input tells the signal module on Windows, where a resize comes as an input
// record instead of a signal.
#pragma once

namespace kryvon::signals {

// The console was resized: TakeRedraw() says so once, and a waiting key source wakes.
void RequestRedraw();

}  // namespace kryvon::signals
