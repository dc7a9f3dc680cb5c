// SPDX-License-Identifier: MIT
// What the program finds and arranges about its own process at the start: its standard streams,
// its locale's character set, its terminal.
#pragma once

namespace kryvon {

// Each of standard input, output and error that is closed is opened on the null device: the first
// file the program opens would take its number otherwise (a pipe as standard input, read for
// ever). Called once what they are connected to is known.
void PrepareStandardStreams();

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes UTF-8, without changing the program's.
bool LocaleIsUtf8();

// Whether standard input and standard output are the one terminal.
bool SameTerminal();
// Whether standard error is the terminal that standard output is.
bool ErrorsOnOutputTerminal();

// A transcript into a pipe comes in large pieces: a pipe that holds more of them wakes its reader
// (and this program) less often. Where it is refused, nothing changes.
void EnlargePipe(int fd);

}  // namespace kryvon
