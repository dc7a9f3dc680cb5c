// Signals that reach the program from outside, turned into requests that key sources act on at
// their next read: SIGINT is a break, SIGTERM and SIGHUP ask the program to end.
#pragma once

namespace kryvon::signals {

void Install();
// True once for each SIGINT received since the last call.
bool TakeBreak();
bool TerminationRequested();
// Readable after any of these signals arrived: poll it beside the input to wake a blocked read.
int WakeFd();
void DrainWake();

}  // namespace kryvon::signals
