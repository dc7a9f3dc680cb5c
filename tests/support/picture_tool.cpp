// SPDX-License-Identifier: MIT
// The tests' picture reader for scripts (the web page's tests): the same PNG decoder and font
// matcher as the C++ tests.
//   picture_tool text FILE      the 25 rows read back from the picture, trailing blanks removed
//   picture_tool same FILE FILE exit status 0 when both hold the same 640 x 350 pixels; otherwise 1
//                               and the first difference
#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/screen_reader.h"

namespace {

using kryvon::testing::LoadPng;
using kryvon::testing::Picture;

int PrintText(const char* path) {
  const kryvon::Page page = kryvon::testing::PageOf(LoadPng(path));
  for (int row = 1; row <= kryvon::kRows; ++row)
    std::printf("%s\n", kryvon::testing::RowText(page, row).c_str());
  return 0;
}

int CompareSame(const char* first_path, const char* second_path) {
  const Picture first = LoadPng(first_path);
  const Picture second = LoadPng(second_path);
  if (first.width != second.width || first.height != second.height) {
    std::printf("sizes differ: %dx%d and %dx%d\n", first.width, first.height, second.width,
                second.height);
    return 1;
  }
  int differing = 0;
  for (int y = 0; y < first.height; ++y) {
    for (int x = 0; x < first.width; ++x) {
      const kryvon::Rgb a = first.At(x, y), b = second.At(x, y);
      if (a == b) continue;
      if (differing++ == 0)
        std::printf("first difference at (%d, %d): %d,%d,%d and %d,%d,%d\n", x, y, a.r, a.g, a.b,
                    b.r, b.g, b.b);
    }
  }
  if (differing > 0) std::printf("%d pixels differ\n", differing);
  return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "text" && argc == 3) return PrintText(argv[2]);
    if (command == "same" && argc == 4) return CompareSame(argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "picture_tool: %s\n", error.what());
    return 2;
  }
  std::fprintf(stderr, "usage: picture_tool text FILE | picture_tool same FILE FILE\n");
  return 2;
}
