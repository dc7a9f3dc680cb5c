// SPDX-License-Identifier: MIT
// Runs the built program as a user would: standard input piped, no picture, snapshots in a fresh
// folder; and reads the snapshots back.
#pragma once

#include <string>
#include <vector>

#include "console/picture.h"

namespace kryvon::testing {

struct ProgramRun {
  int exit_status = -1;  // -1 when it did not exit by itself
  std::string standard_output;
  std::string standard_error;
  std::vector<std::string> snapshots;  // the PNG files in order
};

// Pipes `input` into the program with KRYVON_DISPLAY=none and KRYVON_SNAPSHOTS set; `environment`
// adds NAME=VALUE settings, `arguments` its command line.
ProgramRun RunProgram(const std::string& input, const std::vector<std::string>& environment = {},
                      const std::vector<std::string>& arguments = {});

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture LoadPng(const std::string& path);

// The picture as attributes, for reading text: the background colour is attribute 0 and every
// other colour the attribute that shows it in the default palette (15 for white, 14 for yellow...).
Page PageOf(const Picture& picture, Rgb background = EgaColour(1));

}  // namespace kryvon::testing
