// SPDX-License-Identifier: MIT
// Writes the program's icon at the given sizes: make_icons FOLDER NAME SIZE... makes
// FOLDER/SIZExSIZE/apps/NAME.png, the layout of share/icons/hicolor.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/png_file.h"
#include "platform/window/icon.h"

// Draws and writes one icon per size argument, in the order given, and stops at the first failure,
// so files from earlier sizes stay on disk. Returns 2 for bad arguments and 1 for a failed write.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icons FOLDER NAME SIZE...\n");
    return 2;
  }
  for (int arg = 3; arg < argc; ++arg) {
    const int size = std::atoi(argv[arg]);
    // atoi gives 0 for text with no leading number, so this catches words as well as zero and
    // negative sizes.
    if (size <= 0) {
      std::fprintf(stderr, "make_icons: bad size %s\n", argv[arg]);
      return 2;
    }
    const std::filesystem::path folder =
        std::filesystem::path(argv[1]) / (std::string(argv[arg]) + "x" + argv[arg]) / "apps";
    // Creates missing parents too, and folders that already exist are no error, so the tool can be
    // run again over the same tree.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (std::string(argv[2]) + ".png")).string();
    const std::vector<kryvon::Rgb> icon = kryvon::DrawIcon(size);
    // The cast passes the pixels as raw bytes, so WritePng depends on how Rgb is laid out in
    // memory.
    if (!kryvon::WritePng(path, size, size, reinterpret_cast<const std::uint8_t*>(icon.data()))) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
